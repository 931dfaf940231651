#pragma once

#include <span>
#include <string>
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

/// Empty when the element has no such attribute.
std::wstring attribute_text(const TiXmlElement& element, const char* name);

}  // namespace Halvane
