/*
 * Feeds one input to the region map, to the XML reader that hands out a root's children one at a
 * time, and to the parser that builds a whole tree. The two XML readers must agree, and no tree
 * may nest deeper than the limit.
 */
#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/packages/region_map.h"
#include "content/protocol/xml.h"
#include "fuzzer.h"

using namespace Halvane;

namespace {

// Counts the levels of elements below the node: 0 for a leaf, 2 for a document whose root has one
// childless child.
int depth_of(const TiXmlNode& node) {
  int deepest = 0;
  for (const auto* child = node.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    deepest = std::max(deepest, 1 + depth_of(*child));
  }
  return deepest;
}

std::string printed(const TiXmlNode& node) {
  TiXmlPrinter printer;
  node.Accept(&printer);
  return printer.Str();
}

/// Where the reader of one child at a time takes a document, its children are the whole tree's.
void require_pieces_as_whole(const std::string& input) {
  std::vector<char> text(input.begin(), input.end());
  std::vector<std::string> pieces;
  const auto read = [&](const TiXmlElement& child) { pieces.push_back(printed(child)); };
  // Only one direction is required: what this reader accepts, the whole parser must accept too.
  if (!read_root_children(text, "Package", read)) return;
  TiXmlDocument whole;
  std::string error;
  require(parse_xml(input, whole, error));
  const TiXmlElement* root = whole.FirstChildElement("Package");
  require(root != nullptr);
  std::vector<std::string> children;
  for (const auto* child = root->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement())
    children.push_back(printed(*child));
  require(pieces == children);
}

}  // namespace

void fuzz(const std::string& input) {
  RegionQNRMap regions;
  std::vector<Region*> users;
  if (regions.Load(input)) regions.regions_with_tile(L"a", users);
  require_pieces_as_whole(input);

  // Repeated, so that a short input that slips past the nesting guard gets deep enough to show.
  const std::size_t head =
      input.empty() ? 0 : static_cast<unsigned char>(input.back()) % input.size();
  // The last byte picks where the repeated part starts. Ten bytes ending in a byte of value 62
  // give 62 % 10 = 2: the first two come once, the other eight again and again.
  std::string repeated = input.substr(0, head);
  for (int i = 0; i < 2 * kMaxXmlDepth; ++i) repeated += input.substr(head, 48);
  TiXmlDocument document;
  std::string error;
  // A refusal is fine; what counts is the tree that was built by then.
  static_cast<void>(parse_xml(repeated, document, error));
  require(depth_of(document) <= kMaxXmlDepth + 1);
}
