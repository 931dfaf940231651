#include "frame/text.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "frame/exceptions.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

template <typename Char>
Char lower(Char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<Char>(character - 'A' + 'a')
                                              : character;
}

template <typename Char>
std::basic_string<Char> lowered(std::basic_string_view<Char> text) {
  std::basic_string<Char> result(text);
  for (Char& character : result) character = lower(character);
  return result;
}

std::wstring_view skip(std::wstring_view text, std::wstring_view characters) {
  return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

}  // namespace

std::wstring to_wstring(std::string text) {
  return platform::decode_utf8(text.c_str(), platform::OnInvalid::Stop);
}

std::string to_string(const std::wstring& text) {
  return platform::encode_utf8(text.c_str(), platform::OnInvalid::Stop);
}

bool is_little_endian() {
  return std::endian::native == std::endian::little;
}

std::wstring to_wstring_or_empty(const wchar_t* text) {
  return text == nullptr ? L"" : text;
}

std::string to_lower(std::string_view text) {
  return lowered(text);
}

std::wstring to_lower(std::wstring_view text) {
  return lowered(text);
}

bool equals_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return std::ranges::equal(a, b, {}, lower<wchar_t>, lower<wchar_t>);
}

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
  return equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool contains(std::wstring_view text, std::wstring_view part) {
  return text.find(part) != std::wstring_view::npos;
}

std::string bytes_to_hex(std::span<const unsigned char> bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

template <typename Number>
std::optional<Number> parse_number(std::wstring_view text) {
  text = skip(text, L" \t\n\v\f\r");
  const bool negative = text.starts_with(L'-');
  if (negative || text.starts_with(L'+')) text.remove_prefix(1);
  const std::wstring_view digits = text.substr(0, text.find_first_not_of(L"0123456789"));
  if (digits.empty()) return std::nullopt;

  Number number = 0;
  for (const wchar_t character : digits) {
    const auto digit = static_cast<Number>(character - L'0');
    if (number > (std::numeric_limits<Number>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return negative ? Number{0} - number : number;
}

template <typename Number>
void from_wstring(std::wstring_view text, Number& number) {
  const auto parsed = parse_number<Number>(text);
  if (!parsed) throw ConversionFailedException();
  number = *parsed;
}

template std::optional<std::uint32_t> parse_number(std::wstring_view);
template std::optional<std::uint64_t> parse_number(std::wstring_view);
template void from_wstring(std::wstring_view, std::uint32_t&);
template void from_wstring(std::wstring_view, std::uint64_t&);

void parse_number_list(std::wstring_view text, std::vector<std::uint32_t>& numbers) {
  for (const std::wstring& token : tokenize(text, L",")) {
    if (const auto number = parse_number<std::uint32_t>(token)) numbers.push_back(*number);
  }
}

std::wstring trim(std::wstring_view text, std::wstring_view characters) {
  text = skip(text, characters);
  return std::wstring(text.substr(0, text.find_last_not_of(characters) + 1));
}

std::wstring trim_left(std::wstring_view text, std::wstring_view characters) {
  return std::wstring(skip(text, characters));
}

std::wstring trim_blanks(std::wstring_view text) {
  return trim(text, L" \t");
}

void collapse_repeated(std::wstring& text, wchar_t character) {
  const auto repeats = [&](wchar_t a, wchar_t b) { return a == character && b == character; };
  text.erase(std::unique(text.begin(), text.end(), repeats), text.end());
}

std::pair<std::wstring, std::wstring> split_first(std::wstring_view text,
                                                  std::wstring_view separators) {
  const std::size_t position = text.find_first_of(separators);
  if (position == std::wstring_view::npos) return {std::wstring(text), L""};
  return {std::wstring(text.substr(0, position)), std::wstring(text.substr(position + 1))};
}

std::vector<std::wstring> tokenize(std::wstring_view text, std::wstring_view delimiters) {
  std::vector<std::wstring> tokens;
  while (!(text = skip(text, delimiters)).empty()) {
    tokens.emplace_back(text.substr(0, text.find_first_of(delimiters)));
    text.remove_prefix(tokens.back().size());
  }
  return tokens;
}

void parse_key_values(const std::vector<std::wstring>& lines,
                      std::map<std::wstring, std::wstring>& values, std::wstring_view separators) {
  for (const std::wstring& line : lines) {
    const auto [key, value] = split_first(line, separators);
    values[trim_blanks(key)] = trim_blanks(value);
  }
}

bool next_line(std::string_view& bytes, std::wstring& line) {
  const std::size_t end = bytes.find('\n');
  const bool terminated = end != std::string_view::npos;
  line = platform::decode_utf8(bytes.substr(0, end));
  std::erase(line, L'\r');
  bytes.remove_prefix(terminated ? end + 1 : bytes.size());
  return terminated || !line.empty();
}

std::string file_text(std::wstring_view text) {
  return platform::encode_utf8(text);
}

}  // namespace Halvane
