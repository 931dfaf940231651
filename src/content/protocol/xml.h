#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Halvane {

/// Our formats need three levels.
inline constexpr int kMaxXmlDepth = 64;

/// Parses outside bytes. When they are malformed or nested deeper than kMaxXmlDepth, it answers
/// false and `error` says why.
[[nodiscard]] bool parse_xml(std::span<const char> bytes, TiXmlDocument& document,
                             std::string& error);
/// The same, and lets go of the bytes as soon as the document holds what they say.
[[nodiscard]] bool parse_xml(std::vector<char>&& bytes, TiXmlDocument& document,
                             std::string& error);

/// Reads the child elements of a document's root one at a time, so that no tree of the whole
/// document is ever built: TinyXML parses each child where it lies in `text`, with the encoding
/// that it would give the whole document, `read` is called with it, and it is let go.
///
/// Only the plain shape is read so: blanks, a declaration, comments and processing instructions;
/// then the root element, named `root`, holding only blanks, comments and elements; then blanks,
/// comments and processing instructions. A document of any other shape, one nested deeper than
/// kMaxXmlDepth, and one of which any piece fails to parse, give false, and `read` may have been
/// called for some children by then: the caller is then to drop what it read and parse the whole
/// document with parse_xml, whose answer and error are those of the document. True means that
/// parse_xml would succeed and that `read` has seen exactly the children that its root holds.
///
/// `text` is cut at its first NUL, where TinyXML stops reading, and padded with NULs; parse_xml
/// reads it as it would have read it before.
[[nodiscard]] bool read_root_children(std::vector<char>& text, std::string_view root,
                                      const std::function<void(const TiXmlElement&)>& read);

/// Empty when the element has no such attribute.
std::wstring attribute_text(const TiXmlElement& element, const char* name);

}  // namespace Halvane
