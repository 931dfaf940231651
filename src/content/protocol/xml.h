#pragma once

#include <span>
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace Halvane {

/// Our formats need three levels.
inline constexpr int kMaxXmlDepth = 64;

/// Parses outside bytes. When they are malformed or nested deeper than kMaxXmlDepth, it answers
/// false and `error` says why.
[[nodiscard]] bool parse_xml(std::span<const char> bytes, TiXmlDocument& document,
                             std::string& error);

/// Empty when the element has no such attribute.
std::wstring attribute_text(const TiXmlElement& element, const char* name);

}  // namespace Halvane
