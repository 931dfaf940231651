#include <tinyxml.h>

#include <algorithm>

#include "content/packages/region_map.h"
#include "content/protocol/xml.h"
#include "fuzzer.h"

using namespace Halvane;

namespace {

int depth_of(const TiXmlNode& node) {
  int deepest = 0;
  for (const auto* child = node.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    deepest = std::max(deepest, 1 + depth_of(*child));
  }
  return deepest;
}

}  // namespace

void fuzz(const std::string& input) {
  RegionQNRMap regions;
  std::vector<Region*> users;
  if (regions.Load(input)) regions.regions_with_tile(L"a", users);

  // Repeated, so that a short input that slips past the nesting guard gets deep enough to show.
  const std::size_t head =
      input.empty() ? 0 : static_cast<unsigned char>(input.back()) % input.size();
  std::string repeated = input.substr(0, head);
  for (int i = 0; i < 2 * kMaxXmlDepth; ++i) repeated += input.substr(head, 48);
  TiXmlDocument document;
  std::string error;
  static_cast<void>(parse_xml(repeated, document, error));
  require(depth_of(document) <= kMaxXmlDepth + 1);
}
