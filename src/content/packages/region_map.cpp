#include "content/packages/region_map.h"

#include <tinyxml.h>

#include <utility>

#include "content/protocol/xml.h"
#include "frame/text.h"
#include "frame/trace.h"

namespace Halvane {

void Region::add_tile(const std::wstring& tile) {
  if (std::exchange(tiles_[to_lower(tile)], 0) > 0) --referenced_;
}

bool Region::reference_tile(const std::wstring& tile) {
  const auto found = tiles_.find(to_lower(tile));
  if (found == tiles_.end()) return false;
  if (found->second++ == 0) ++referenced_;
  return true;
}

void Region::reset_counts() {
  for (auto& [tile, count] : tiles_) count = 0;
  referenced_ = 0;
}

RegionQNRMap::RegionQNRMap() {
  const TraceFn trace("Halvane::RegionQNRMap::RegionQNRMap");
}

RegionQNRMap::~RegionQNRMap() {
  const TraceFn trace("Halvane::RegionQNRMap::~RegionQNRMap");
}

bool RegionQNRMap::Load(std::span<const char> bytes) {
  if (bytes.empty()) {
    Tracer::TraceError("RegionQNRMap::Load( ): buffer is empty");
    return false;
  }
  TiXmlDocument document;
  if (std::string error; !parse_xml(bytes, document, error)) {
    Tracer::TraceError("RegionQNRMap::Load( ): error while parsing xml file: %s", error);
    return false;
  }
  const TiXmlElement* root = document.FirstChildElement("Package");
  if (root == nullptr) {
    Tracer::TraceError("RegionQNRMap::Load( ): error getting rootelement of map tiles xml");
    return false;
  }

  users_.clear();
  for (const auto* file = root->FirstChildElement("File"); file != nullptr;
       file = file->NextSiblingElement()) {
    // As in the catalog, a region's id is its own with a 1 in front.
    const auto id = parse_number<std::uint32_t>(L"1" + attribute_text(*file, "Id"));
    if (!id) continue;
    Region region(*id, attribute_text(*file, "Description"));
    for (const auto* tile = file->FirstChildElement("Tile"); tile != nullptr;
         tile = tile->NextSiblingElement("Tile")) {
      if (const char* name = tile->GetText()) region.add_tile(to_wstring(name));
    }
    regions_.insert_or_assign(*id, std::move(region));
  }
  index_tiles();
  return true;
}

void RegionQNRMap::index_tiles() {
  for (auto& [id, region] : regions_) {
    for (const auto& [tile, count] : region.tiles()) users_[tile].push_back(&region);
  }
}

Region* RegionQNRMap::find_region(std::uint32_t id) {
  const auto found = regions_.find(id);
  return found == regions_.end() ? nullptr : &found->second;
}

void RegionQNRMap::reset_tile_counts() {
  for (auto& [id, region] : regions_) region.reset_counts();
}

std::span<Region* const> RegionQNRMap::users_of(const std::wstring& tile) const {
  const auto found = users_.find(to_lower(tile));
  if (found == users_.end()) return {};
  return found->second;
}

void RegionQNRMap::regions_with_tile(const std::wstring& tile, std::vector<Region*>& regions) {
  for (Region* region : users_of(tile)) {
    region->reference_tile(tile);
    regions.push_back(region);
  }
}

}  // namespace Halvane
