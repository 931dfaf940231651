#include "content/protocol/xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <string_view>

#include "frame/text.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr std::string_view kSpaces = " \t\n\v\f\r";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNone = std::string_view::npos;

bool is_ascii_letter(char character) {
  return (character | 0x20) >= 'a' && (character | 0x20) <= 'z';
}

/// Measures the nesting before TinyXML, which recurses without a limit, gets to see the text.
///
/// The two must agree on where every tag begins and ends, or a document could hide its depth. So
/// the few malformed things that make TinyXML skip over markup are refused.
class NestingGuard {
 public:
  explicit NestingGuard(std::string_view text)
      : rest_(text), utf8_(text.starts_with(kByteOrderMark)) {}

  bool accepts() {
    while (read_characters("<")) {
      if (rest_.empty()) return true;
      if (!read_markup() || depth_ > kMaxXmlDepth) return false;
    }
    return false;
  }

 private:
  /// Takes everything up to and including `end`; all that is left when there is none.
  std::string_view take_through(std::string_view end, std::size_t from = 0) {
    const std::size_t position = rest_.find(end, from);
    const std::string_view taken =
        rest_.substr(0, position == kNone ? kNone : position + end.size());
    rest_.remove_prefix(taken.size());
    return taken;
  }

  /// Takes text or an attribute value, up to one of `ends`.
  bool read_characters(std::string_view ends) {
    const std::string_view text = rest_.substr(0, rest_.find_first_of(ends));
    rest_.remove_prefix(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // TinyXML takes a reference up to the next ";", and a multi-byte character by its first byte.
      if (text.substr(i).starts_with("&#") && text.find(';', i) == kNone) return false;
      const auto byte = static_cast<unsigned char>(text[i]);
      const std::size_t length = !utf8_ || byte < 0xC2 || byte > 0xF4 ? 1
                                 : byte < 0xE0                        ? 2
                                 : byte < 0xF0                        ? 3
                                                                      : 4;
      if (i + length > text.size()) return false;
    }
    return true;
  }

  bool read_markup() {
    const char second = rest_.size() > 1 ? rest_[1] : '\0';
    if (to_lower(rest_.substr(0, 5)) == "<?xml") return read_declaration();
    if (is_ascii_letter(second) || second == '_' || static_cast<unsigned char>(second) >= 127)
      return read_start_tag();
    if (second == '/') depth_ = std::max(0, depth_ - 1);
    if (rest_.starts_with("<!--")) {
      take_through("-->", 4);
    } else {
      take_through(rest_.starts_with("<![CDATA[") ? "]]>" : ">");
    }
    return true;
  }

  bool read_start_tag() {
    for (;;) {
      const std::size_t stop = rest_.find_first_of("\"'>");
      if (stop == kNone) return false;
      const char found = rest_[stop];
      const bool empty_element = found == '>' && stop > 0 && rest_[stop - 1] == '/';
      if (rest_.substr(0, stop).find("&#") != kNone) return false;
      rest_.remove_prefix(stop + 1);
      if (found == '>') {
        depth_ += empty_element ? 0 : 1;
        return true;
      }
      if (!read_characters({&found, 1}) || rest_.empty()) return false;
      rest_.remove_prefix(1);
    }
  }

  bool read_declaration() {
    const std::string text = to_lower(take_through(">"));
    if (text.find("&#") != kNone ||
        std::ranges::any_of(text, [](char c) { return (c & 0x80) != 0; }))
      return false;
    for (std::size_t equals = 0; (equals = text.find('=', equals + 1)) != kNone;) {
      const std::size_t value = text.find_first_not_of(kSpaces, equals + 1);
      const bool quoted = value != kNone && (text[value] == '"' || text[value] == '\'');
      if (quoted && text.find(text[value], value + 1) == kNone) return false;
    }
    utf8_ = utf8_ || !names_other_encoding(text);
    return true;
  }

  /// True only for the plain form, where TinyXML cannot read it differently.
  static bool names_other_encoding(std::string_view declaration) {
    constexpr std::string_view kEncoding = "encoding=";
    const std::size_t position = declaration.find(kEncoding);
    if (position == kNone || declaration.find("encoding") != declaration.rfind("encoding"))
      return false;
    const std::string_view before = declaration.substr(0, position);
    const std::string_view value = declaration.substr(position + kEncoding.size());
    return (before == R"(<?xml version="1.0" )" || before == "<?xml version='1.0' ") &&
           value.size() > 1 && (value[0] == '"' || value[0] == '\'') && is_ascii_letter(value[1]) &&
           !value.substr(1).starts_with("utf");
  }

  std::string_view rest_;
  bool utf8_;
  int depth_ = 0;
};

}  // namespace

bool parse_xml(std::span<const char> bytes, TiXmlDocument& document, std::string& error) {
  return parse_xml(std::vector<char>(bytes.begin(), bytes.end()), document, error);
}

bool parse_xml(std::vector<char>&& bytes, TiXmlDocument& document, std::string& error) {
  std::vector<char> text = std::move(bytes);
  text.erase(std::ranges::find(text, '\0'), text.end());
  if (!NestingGuard(as_text(text)).accepts()) {
    error = "Malformed or nested too deeply.";
    return false;
  }
  // TinyXML looks a few bytes past the end of a text that is cut short.
  text.resize(text.size() + 8, '\0');
  text.shrink_to_fit();
  document.Parse(text.data());
  if (document.Error()) error = document.ErrorDesc();
  return !document.Error();
}

std::wstring attribute_text(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  return platform::decode_utf8(text == nullptr ? "" : text);
}

}  // namespace Halvane
