#include "frame/trace_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr std::size_t kMaxFieldLength = 1024;
constexpr std::size_t kDefaultPrecision = 6;

struct Conversion {
  bool left_aligned = false;
  bool zero_padded = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
  char type = '\0';
};

std::string narrow(std::wstring_view text) {
  return platform::encode_utf8(text, platform::OnInvalid::Stop);
}

bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::size_t take_number(std::string_view& text) {
  std::size_t number = 0;
  const char* end = std::from_chars(text.data(), text.data() + text.size(), number).ptr;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return std::min(number, kMaxFieldLength);
}

/// Takes what follows a "%" off `text`.
Conversion take_conversion(std::string_view& text) {
  Conversion conversion;
  conversion.left_aligned = take(text, "-");
  conversion.zero_padded = take(text, "0");
  conversion.width = take_number(text);
  if (take(text, ".")) conversion.precision = take_number(text);
  // Arguments know their own width.
  while (take(text, "I64") || take(text, "l") || take(text, "h") || take(text, "z")) continue;
  if (!text.empty()) {
    conversion.type = text.front();
    text.remove_prefix(1);
  }
  return conversion;
}

template <typename... Args>
std::string digits_of(Args... args) {
  std::array<char, 2 * kMaxFieldLength> buffer;
  return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), args...).ptr};
}

std::string print(const Conversion& conversion, TraceArg::Integer number) {
  if (conversion.type == 'c') return narrow(std::wstring(1, static_cast<wchar_t>(number.bits)));
  if (conversion.type == 'x') return digits_of(number.bits, 16);
  if (conversion.type == 'X') {
    std::string digits = digits_of(number.bits, 16);
    for (char& digit : digits) digit = digit >= 'a' ? static_cast<char>(digit - 'a' + 'A') : digit;
    return digits;
  }
  if (number.negative_value != 0 && conversion.type != 'u') return digits_of(number.negative_value);
  return digits_of(number.bits);
}

std::string print(const Conversion& conversion, double number) {
  const auto style = conversion.type == 'f' ? std::chars_format::fixed : std::chars_format::general;
  return digits_of(number, style,
                   static_cast<int>(conversion.precision.value_or(kDefaultPrecision)));
}

std::string print(const Conversion& conversion, std::string_view text) {
  return std::string(text.substr(0, conversion.precision.value_or(text.size())));
}

std::string print(const Conversion& conversion, std::wstring_view text) {
  return narrow(text.substr(0, conversion.precision.value_or(text.size())));
}

std::string padded(const Conversion& conversion, std::string field) {
  const std::size_t missing = conversion.width - std::min(conversion.width, field.size());
  if (conversion.left_aligned) return field.append(missing, ' ');
  if (conversion.zero_padded) return field.insert(field.starts_with('-') ? 1 : 0, missing, '0');
  return field.insert(0, missing, ' ');
}

}  // namespace

std::string format_text(TraceFormat format, std::initializer_list<TraceArg> args) {
  const auto* wide = std::get_if<const wchar_t*>(&format.text);
  const std::string pattern = wide ? narrow(*wide) : std::get<const char*>(format.text);

  std::string text;
  const TraceArg* arg = args.begin();
  std::string_view rest = pattern;
  for (std::size_t percent; (percent = rest.find('%')) != std::string_view::npos;) {
    text += rest.substr(0, percent);
    rest.remove_prefix(percent + 1);
    if (take(rest, "%") || arg == args.end()) {
      text += '%';
      continue;
    }
    const Conversion conversion = take_conversion(rest);
    text += padded(conversion,
                   std::visit([&](auto value) { return print(conversion, value); }, arg++->value));
  }
  return text += rest;
}

}  // namespace Halvane
