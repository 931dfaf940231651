#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvane/text.h"

namespace Halvane {

std::wstring to_wstring_or_empty(const wchar_t* text);

inline std::string_view as_text(std::span<const char> bytes) {
  return {bytes.data(), bytes.size()};
}

// Only A to Z change, whatever the locale.
std::string to_lower(std::string_view text);
std::wstring to_lower(std::wstring_view text);
bool equals_ignoring_case(std::wstring_view a, std::wstring_view b);
/// `prefix` must be in lower case.
bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix);
bool contains(std::wstring_view text, std::wstring_view part);

/// Two lower-case digits for each byte.
std::string bytes_to_hex(std::span<const unsigned char> bytes);

/// Reads a number as a stream would: white space before it is skipped, and whatever follows its
/// digits is ignored. Nothing when there is no number or it does not fit. For the 32-bit and
/// 64-bit unsigned types.
template <typename Number>
std::optional<Number> parse_number(std::wstring_view text);

/// The same, but throws ConversionFailedException and leaves `number` alone.
template <typename Number>
void from_wstring(std::wstring_view text, Number& number);

/// Appends the numbers of a comma-separated list and skips whatever is none.
void parse_number_list(std::wstring_view text, std::vector<std::uint32_t>& numbers);

std::wstring trim(std::wstring_view text, std::wstring_view characters);
std::wstring trim_left(std::wstring_view text, std::wstring_view characters);
/// Trims blanks and tabs.
std::wstring trim_blanks(std::wstring_view text);
/// Turns every run of `character` into one.
void collapse_repeated(std::wstring& text, wchar_t character);

/// What stands before and after the first separator; without one, the whole text and nothing.
std::pair<std::wstring, std::wstring> split_first(std::wstring_view text,
                                                  std::wstring_view separators);
/// The runs between the delimiters; none is empty.
std::vector<std::wstring> tokenize(std::wstring_view text, std::wstring_view delimiters);

/// Splits each line into a trimmed key and value. Later lines win.
void parse_key_values(const std::vector<std::wstring>& lines,
                      std::map<std::wstring, std::wstring>& values, std::wstring_view separators);

/// Takes one line off `bytes`, without its carriage returns; false at the end. Bytes that are not
/// UTF-8 are kept so that file_text gives them back.
bool next_line(std::string_view& bytes, std::wstring& line);
/// The bytes with which a text that came from next_line, or from a file name, is written to a file.
std::string file_text(std::wstring_view text);

}  // namespace Halvane
