#include "content/packages/region_map.h"

#include <tinyxml.h>

#include <algorithm>
#include <utility>

#include "content/protocol/xml.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr const char* kRoot = "Package";
// The first region element; every element after it is one too.
constexpr const char* kFirstRegion = "File";

/// A tile's name as the list gives it: lower-cased, and only as far as it is UTF-8.
std::string tile_name_of(std::string_view text) {
  if (std::ranges::all_of(text, [](char c) { return (c & 0x80) == 0; })) return to_lower(text);
  return to_lower(platform::encode_utf8(platform::decode_utf8(text, platform::OnInvalid::Stop)));
}

}  // namespace

bool Region::reference_tile(TileIndex tile) {
  const auto found = std::ranges::lower_bound(tiles_, tile, {}, &Tile::index);
  if (found == tiles_.end() || found->index != tile) return false;
  if (found->count++ == 0) ++referenced_;
  return true;
}

void Region::reset_counts() {
  for (Tile& tile : tiles_) tile.count = 0;
  referenced_ = 0;
}

/// What a document holds, taken out of its parsed tree so that the tree can go.
struct RegionQNRMap::ReadRegions {
  struct Read {
    std::uint32_t id;
    std::wstring name;
    // Its tiles are those from `first` to `end` of the names.
    std::size_t first;
    std::size_t end;
  };

  /// Takes a child element of the root.
  void take(const TiXmlElement& element);

  std::string_view name(std::size_t tile) const {
    const std::size_t start = tile == 0 ? 0 : name_ends[tile - 1];
    return std::string_view(names).substr(start, name_ends[tile] - start);
  }

  std::vector<Read> regions;  // In document order.
  std::string names;          // Of every tile element, one after another.
  std::vector<std::size_t> name_ends;
  bool in_regions = false;
};

void RegionQNRMap::ReadRegions::take(const TiXmlElement& element) {
  if (!in_regions && element.ValueStr() != kFirstRegion) return;
  in_regions = true;
  // As in the catalog, a region's id is its own with a 1 in front.
  const auto id = parse_number<std::uint32_t>(L"1" + attribute_text(element, "Id"));
  if (!id) return;
  const std::size_t first = name_ends.size();
  for (const auto* tile = element.FirstChildElement("Tile"); tile != nullptr;
       tile = tile->NextSiblingElement("Tile")) {
    if (const char* text = tile->GetText()) {
      names += tile_name_of(text);
      name_ends.push_back(names.size());
    }
  }
  regions.push_back({*id, attribute_text(element, "Description"), first, name_ends.size()});
}

RegionQNRMap::RegionQNRMap() {
  const TraceFn trace("Halvane::RegionQNRMap::RegionQNRMap");
}

RegionQNRMap::~RegionQNRMap() {
  const TraceFn trace("Halvane::RegionQNRMap::~RegionQNRMap");
}

bool RegionQNRMap::Load(std::span<const char> bytes) {
  return Load(std::vector<char>(bytes.begin(), bytes.end()));
}

bool RegionQNRMap::Load(std::vector<char>&& bytes) {
  if (bytes.empty()) {
    Tracer::TraceError("RegionQNRMap::Load( ): buffer is empty");
    return false;
  }
  ReadRegions read;
  if (!read_list(std::move(bytes), read)) return false;
  add(read);
  return true;
}

/// A list of the plain shape is read one region element at a time. Any other is parsed whole,
/// which gives the same regions, and the failures with their texts.
bool RegionQNRMap::read_list(std::vector<char>&& bytes, ReadRegions& read) {
  std::vector<char> text = std::move(bytes);
  if (read_root_children(text, kRoot, [&](const TiXmlElement& element) { read.take(element); }))
    return true;
  read = {};
  TiXmlDocument document;
  if (std::string error; !parse_xml(std::move(text), document, error)) {
    Tracer::TraceError("RegionQNRMap::Load( ): error while parsing xml file: %s", error);
    return false;
  }
  TiXmlElement* root = document.FirstChildElement(kRoot);
  if (root == nullptr) {
    Tracer::TraceError("RegionQNRMap::Load( ): error getting rootelement of map tiles xml");
    return false;
  }
  // Each element goes as soon as it has been read, so that the tree and what is read from it are
  // never both whole.
  for (TiXmlElement *element = root->FirstChildElement(), *next = nullptr; element != nullptr;
       root->RemoveChild(element), element = next) {
    next = element->NextSiblingElement();
    read.take(*element);
  }
  return true;
}

/// Indexes the regions held and those read anew. Of two regions with one id, the later one stays.
void RegionQNRMap::add(ReadRegions& read) {
  std::map<std::uint32_t, ReadRegions::Read*> latest;
  for (ReadRegions::Read& region : read.regions) latest[region.id] = &region;

  struct Use {
    std::string_view tile;
    Region* region;
  };
  std::vector<Use> uses;
  for (auto& [id, region] : regions_) {
    if (latest.contains(id)) continue;
    for (const Region::Tile& tile : region.tiles_) uses.push_back({tile_name(tile.index), &region});
  }
  for (auto& [id, source] : latest) {
    Region& region =
        regions_.insert_or_assign(id, Region(id, std::move(source->name))).first->second;
    for (std::size_t tile = source->first; tile < source->end; ++tile)
      uses.push_back({read.name(tile), &region});
  }
  std::ranges::sort(uses, [](const Use& a, const Use& b) {
    return std::pair(a.tile, a.region->id()) < std::pair(b.tile, b.region->id());
  });

  std::string names;
  std::vector<std::size_t> name_starts{0};
  std::vector<std::uint32_t> user_starts{0};
  std::vector<Region*> users;
  users.reserve(uses.size());
  for (auto& [id, region] : regions_) {
    region.tiles_.clear();
    region.referenced_ = 0;
  }
  for (std::size_t use = 0; use < uses.size();) {
    const std::string_view tile = uses[use].tile;
    const auto index = static_cast<Region::TileIndex>(name_starts.size() - 1);
    for (; use < uses.size() && uses[use].tile == tile; ++use) {
      Region* region = uses[use].region;
      // A tile named twice in a region is one of its tiles.
      if (users.size() > user_starts.back() && users.back() == region) continue;
      users.push_back(region);
      region->tiles_.push_back({index, 0});
    }
    names += tile;
    name_starts.push_back(names.size());
    user_starts.push_back(static_cast<std::uint32_t>(users.size()));
  }
  for (auto& [id, region] : regions_) region.tiles_.shrink_to_fit();
  names_ = std::move(names);
  name_starts_ = std::move(name_starts);
  user_starts_ = std::move(user_starts);
  users_ = std::move(users);
}

Region* RegionQNRMap::find_region(std::uint32_t id) {
  const auto found = regions_.find(id);
  return found == regions_.end() ? nullptr : &found->second;
}

void RegionQNRMap::reset_tile_counts() {
  for (auto& [id, region] : regions_) region.reset_counts();
}

std::string_view RegionQNRMap::tile_name(Region::TileIndex tile) const {
  return std::string_view(names_).substr(name_starts_[tile],
                                         name_starts_[tile + 1] - name_starts_[tile]);
}

std::optional<Region::TileIndex> RegionQNRMap::find_tile(std::string_view tile) const {
  const std::string lowered = to_lower(tile);
  const auto count = static_cast<Region::TileIndex>(name_starts_.size() - 1);
  auto low = Region::TileIndex{0};
  auto high = count;
  while (low < high) {
    const Region::TileIndex middle = low + (high - low) / 2;
    if (tile_name(middle) < lowered) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == count || tile_name(low) != lowered) return std::nullopt;
  return low;
}

std::span<Region* const> RegionQNRMap::users_of(Region::TileIndex tile) const {
  return std::span(users_).subspan(user_starts_[tile], user_starts_[tile + 1] - user_starts_[tile]);
}

void RegionQNRMap::regions_with_tile(std::string_view tile, std::vector<Region*>& regions) {
  const auto index = find_tile(tile);
  if (!index) return;
  for (Region* region : users_of(*index)) {
    region->reference_tile(*index);
    regions.push_back(region);
  }
}

void RegionQNRMap::regions_with_tile(const std::wstring& tile, std::vector<Region*>& regions) {
  regions_with_tile(platform::encode_utf8(tile), regions);
}

}  // namespace Halvane
