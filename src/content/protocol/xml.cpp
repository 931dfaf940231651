#include "content/protocol/xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "frame/text.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr std::string_view kSpaces = " \t\n\v\f\r";
// What may follow an element's name in its start tag when the name is whole.
constexpr std::string_view kAfterName = " \t\n\v\f\r/>";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNone = std::string_view::npos;
// TinyXML looks a few bytes past the end of a text that is cut short.
constexpr std::size_t kPadding = 8;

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

/// Cuts the text where TinyXML stops reading it; false when the nesting guard refuses the rest.
bool cut_and_guard(std::vector<char>& text) {
  text.erase(std::ranges::find(text, '\0'), text.end());
  return NestingGuard(as_text(text)).accepts();
}

/// The encoding that TinyXML gives a document without a byte-order mark from its first declaration.
TiXmlEncoding encoding_named(const TiXmlDeclaration& declaration) {
  const std::string_view name = declaration.Encoding();
  const auto begins_with = [&](std::string_view start) {
    return to_lower(name.substr(0, start.size())) == start;
  };
  return name.empty() || begins_with("utf-8") || begins_with("utf8") ? TIXML_ENCODING_UTF8
                                                                     : TIXML_ENCODING_LEGACY;
}

/// Walks a document of the plain shape as TinyXML's parse of the whole document would. The walk
/// only tells which kind of piece begins where; TinyXML parses each piece and tells where it ends,
/// so that the two cannot disagree on that. Whatever the walk does not know ends it.
class RootChildReader {
 public:
  RootChildReader(std::string_view text, std::string_view root)
      : at_(text.data()), end_(text.data() + text.size()), root_(root) {}

  bool read(const std::function<void(const TiXmlElement&)>& read) {
    if (rest().starts_with(kByteOrderMark)) {
      encoding_ = TIXML_ENCODING_UTF8;
      at_ += kByteOrderMark.size();
    }
    bool empty_root = false;
    return read_others() && read_start_tag(empty_root) && (empty_root || read_children(read)) &&
           read_others() && rest().empty();
  }

 private:
  std::string_view rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }

  /// Blanks of every locale; TinyXML's may be more, which the walk then does not know.
  void skip_blanks() {
    while (at_ != end_ && kSpaces.find(*at_) != kNone) ++at_;
  }

  /// TinyXML parses the piece from `at`, as a child of the scratch document so that its errors are
  /// recorded there, and `at` is moved past it. Null when TinyXML fails on it.
  template <class Node>
  const Node* parse(std::unique_ptr<Node> piece, const char*& at) {
    scratch_.Clear();
    Node* node = piece.get();
    scratch_.LinkEndChild(piece.release());
    at = node->Parse(at, nullptr, encoding_);
    return at != nullptr && !scratch_.Error() ? node : nullptr;
  }

  template <class Node>
  const Node* parse_here(std::unique_ptr<Node> piece) {
    const Node* node = parse(std::move(piece), at_);
    return node != nullptr && at_ <= end_ ? node : nullptr;
  }

  /// Blanks, declarations, comments and processing instructions, outside the root.
  bool read_others() {
    for (;;) {
      skip_blanks();
      if (to_lower(rest().substr(0, 5)) == "<?xml") {
        const auto* declaration = parse_here(std::make_unique<TiXmlDeclaration>());
        if (declaration == nullptr) return false;
        if (encoding_ == TIXML_ENCODING_UNKNOWN) encoding_ = encoding_named(*declaration);
      } else if (rest().starts_with("<!--")) {
        if (parse_here(std::make_unique<TiXmlComment>()) == nullptr) return false;
      } else if (rest().starts_with("<?")) {
        if (parse_here(std::make_unique<TiXmlUnknown>()) == nullptr) return false;
      } else {
        return true;
      }
    }
  }

  /// TinyXML parses the root's start tag on its own, followed by its end tag, and must end where
  /// the walk expects it to.
  bool read_start_tag(bool& empty_root) {
    const std::string_view rest = this->rest();
    const std::size_t name_end = 1 + root_.size();
    if (!rest.starts_with("<") || rest.substr(1, root_.size()) != root_ ||
        rest.size() <= name_end || kAfterName.find(rest[name_end]) == kNone)
      return false;
    std::size_t close = name_end;
    for (;; ++close) {
      close = rest.find_first_of("\"'>", close);
      if (close == kNone) return false;
      if (rest[close] == '>') break;
      close = rest.find(rest[close], close + 1);
      if (close == kNone) return false;
    }
    const std::string_view tag = rest.substr(0, close + 1);
    empty_root = tag.ends_with("/>");
    std::string piece(tag);
    if (!empty_root) piece.append("</").append(root_).append(">");
    const std::size_t length = piece.size();
    piece.append(kPadding, '\0');

    const char* end = piece.data();
    const auto* element = parse(std::make_unique<TiXmlElement>(""), end);
    if (element == nullptr || end != piece.data() + length || element->ValueStr() != root_ ||
        !element->NoChildren())
      return false;
    at_ += tag.size();
    return true;
  }

  bool read_children(const std::function<void(const TiXmlElement&)>& read) {
    for (;;) {
      skip_blanks();
      const std::string_view rest = this->rest();
      if (rest.starts_with("</")) return read_end_tag();
      if (rest.starts_with("<!--")) {
        if (parse_here(std::make_unique<TiXmlComment>()) == nullptr) return false;
        continue;
      }
      if (rest.size() < 2 || rest[0] != '<' || !(is_ascii_letter(rest[1]) || rest[1] == '_'))
        return false;
      const auto* child = parse_here(std::make_unique<TiXmlElement>(""));
      if (child == nullptr) return false;
      read(*child);
    }
  }

  /// TinyXML takes blanks between the name and the '>'.
  bool read_end_tag() {
    const std::string end_tag = "</" + std::string(root_);
    const std::string_view rest = this->rest();
    const std::size_t close = rest.find_first_not_of(kSpaces, end_tag.size());
    if (!rest.starts_with(end_tag) || close == kNone || rest[close] != '>') return false;
    at_ += close + 1;
    return true;
  }

  const char* at_;
  const char* const end_;
  const std::string_view root_;
  TiXmlEncoding encoding_ = TIXML_ENCODING_UNKNOWN;
  TiXmlDocument scratch_;
};

}  // namespace

bool parse_xml(std::span<const char> bytes, TiXmlDocument& document, std::string& error) {
  return parse_xml(std::vector<char>(bytes.begin(), bytes.end()), document, error);
}

bool parse_xml(std::vector<char>&& bytes, TiXmlDocument& document, std::string& error) {
  std::vector<char> text = std::move(bytes);
  if (!cut_and_guard(text)) {
    error = "Malformed or nested too deeply.";
    return false;
  }
  text.resize(text.size() + kPadding, '\0');
  text.shrink_to_fit();
  document.Parse(text.data());
  if (document.Error()) error = document.ErrorDesc();
  return !document.Error();
}

bool read_root_children(std::vector<char>& text, std::string_view root,
                        const std::function<void(const TiXmlElement&)>& read) {
  if (!cut_and_guard(text)) return false;
  const std::size_t length = text.size();
  text.resize(length + kPadding, '\0');
  return RootChildReader(as_text(text).substr(0, length), root).read(read);
}

std::wstring attribute_text(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  return platform::decode_utf8(text == nullptr ? "" : text);
}

}  // namespace Halvane
