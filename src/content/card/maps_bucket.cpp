// Tiles, regions, the disk cache and the city-index list.

#include "content/card/maps_bucket.h"

#include <algorithm>
#include <utility>

#include "content/card/card_layout.h"
#include "content/card/city_index_manager.h"
#include "content/card/map_settings.h"
#include "content/packages/region_map.h"
#include "devices/filesystem/file_system.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "platform/utf8.h"
#include "transfers/delete_package.h"

namespace Halvane {
namespace {

/// The category tree lies among the tiles but belongs to no region.
constexpr std::string_view kCategoryTreeTile = "fffffff1";

/// Tile names are compared as their lower-cased UTF-8 texts are.
unsigned char folded(char c) {
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

bool name_less(std::string_view a, std::string_view b) {
  return std::ranges::lexicographical_compare(a, b, {}, folded, folded);
}

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, folded, folded);
}

}  // namespace

void MapsBucket::T_TilesMap::sort_by_name() {
  std::ranges::stable_sort(tiles, name_less, &CardTile::name);
  auto kept = tiles.begin();
  for (auto run = tiles.begin(); run != tiles.end();) {
    const auto next = std::find_if_not(run, tiles.end(), [&](const CardTile& tile) {
      return same_name(tile.name(), run->name());
    });
    if (kept != next - 1) *kept = std::move(*(next - 1));
    ++kept;
    run = next;
  }
  tiles.erase(kept, tiles.end());
}

void MapsBucket::T_TilesMap::take_out(std::vector<std::size_t> places) {
  std::ranges::sort(places);
  std::size_t kept = 0;
  for (std::size_t tile = 0, next = 0; tile < tiles.size(); ++tile) {
    if (next < places.size() && places[next] == tile) {
      ++next;
      continue;
    }
    if (kept != tile) tiles[kept] = std::move(tiles[tile]);
    ++kept;
  }
  tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(kept), tiles.end());
}

const MapsBucket::CardTile* MapsBucket::T_TilesMap::find(std::string_view name) const {
  const auto found = std::ranges::lower_bound(tiles, name, name_less, &CardTile::name);
  return found == tiles.end() || !same_name(found->name(), name) ? nullptr : &*found;
}

std::wstring MapsBucket::T_TilesMap::path(const CardTile& tile) const {
  return folders[tile.folder] + platform::decode_utf8(tile.file);
}

MapsBucket::MapsBucket(PhoneDrive& drive) : drive_(drive), file_system_(*drive.file_system()) {
  const TraceFn trace("Halvane::MapsBucket::MapsBucket");
  if (const auto settings = file_system_.map_settings()) {
    m_maps_root = CardLayout(file_system_.root_path(), *settings).maps_root;
  }
  Tracer::TraceDebug("maps-root of drive %s is %s", file_system_.root_path(), m_maps_root);
}

MapsBucket::~MapsBucket() {
  const TraceFn trace("Halvane::MapsBucket::~MapsBucket");
  invalidate();
}

int MapsBucket::check(int result) const {
  return PhoneDrive::CheckRC(result, &drive_);
}

int MapsBucket::initialize() {
  ResultTrace trace("Halvane::MapsBucket::initialize");
  if (file_system_.has_map_settings()) {
    get_cityindex_mgr();
    if (m_maps_root.empty()) {
      Tracer::TraceError("%s: unexpected state of MapsBucket::m_maps_root", trace.name());
      return trace.leave(RC_FAILED);
    }
  }
  initialized_ = true;
  return trace.leave(RC_OK);
}

int MapsBucket::ensure_initialized() {
  return initialized_ ? RC_OK : check(initialize());
}

void MapsBucket::invalidate() {
  const TraceFn trace("Halvane::MapsBucket::invalidate");
  initialized_ = false;
  cityindex_manager_.reset();
  tiles_.reset();
  voices_.reset();
  speedcam_package_.reset();
  speedcam_files_.reset();
}

int MapsBucket::read_tiles() {
  if (tiles_) return check(RC_OK);
  T_TilesMap tiles;
  const int result = CollectTiles(tiles);
  if (result != RC_OK) return result;
  tiles.sort_by_name();
  tiles_ = std::move(tiles);
  return result;
}

int MapsBucket::CollectTiles(T_TilesMap& tiles) {
  ResultTrace trace("Halvane::MapsBucket::CollectTiles");
  const FileEntry diskcache(file_system_, CardLayout(file_system_).diskcache);
  return trace.leave(for_each_tile_folder(diskcache, [&](const FileEntry& upper) {
    return for_each_tile_folder(upper, [&](const FileEntry& lower) {
      std::vector<std::wstring> files;
      const int result = check(lower.files(files));
      for (const std::wstring& path : files) {
        const std::wstring name = file_name_part(path);
        const std::wstring_view folder =
            std::wstring_view(path).substr(0, path.size() - name.size());
        if (tiles.folders.empty() || tiles.folders.back() != folder)
          tiles.folders.emplace_back(folder);
        tiles.tiles.push_back({platform::encode_utf8(name), tiles.folders.size() - 1});
      }
      return result;
    });
  }));
}

/// Visits, in order, those of the folders "0" to "F" that `parent` has. Going by a listing is what
/// tells a folder that is missing from one that cannot be read.
int MapsBucket::for_each_tile_folder(const FileEntry& parent,
                                     const std::function<int(const FileEntry&)>& visit) {
  std::vector<FileEntry> folders;
  int result = check(file_system_.ok_if_absent(parent.folders(folders), parent.path()));
  for (const wchar_t name : CardLayout::kTileFolderNames) {
    for (const FileEntry& folder : folders) {
      if (result == RC_OK && equals_ignoring_case(file_name_part(folder.path()), {&name, 1}))
        result = visit(folder);
    }
  }
  return result;
}

/// Goes by the tiles map, which must have been read.
std::map<unsigned, const Region*> MapsBucket::find_installed_regions(RegionQNRMap& regions) {
  regions.reset_tile_counts();
  has_ota_tiles_ = false;
  std::map<unsigned, const Region*> installed;
  std::vector<Region*> users;
  for (const CardTile& card_tile : tiles_->tiles) {
    const std::string tile = to_lower(card_tile.name());
    users.clear();
    regions.regions_with_tile(tile, users);
    Tracer::TraceDebug("tile %s found in %d regions", tile, users.size());
    if (users.empty() && tile != kCategoryTreeTile) has_ota_tiles_ = true;
    for (const Region* region : users) {
      if (region->is_complete()) installed.emplace(region->id(), region);
    }
  }
  for (const unsigned id : drive_.deleted_regions()) installed.erase(id);
  return installed;
}

int MapsBucket::GetRegionList(std::vector<unsigned>& ids) {
  ResultTrace trace("Halvane::MapsBucket::GetRegionList");
  if (const int result = ensure_initialized(); result != RC_OK) return trace.leave(result);
  // The server's list first, so that its parsed form has gone before the card's tiles are held.
  const auto regions = drive_.Regions();
  if (const int result = read_tiles(); result != RC_OK) return trace.leave(result);
  // Without the server's list of regions, a full card would pass for an empty one.
  if (!regions) return trace.leave(check(RC_SERVER_FAILED));
  for (const auto& [id, region] : find_installed_regions(*regions)) {
    ids.push_back(id);
    Tracer::TraceInfo("complete region found: id=%d name=%s", id, region->name());
  }
  return trace.leave(check(RC_OK));
}

int MapsBucket::delete_region(unsigned id, RegionQNRMap* regions) {
  ResultTrace trace("Halvane::MapsBucket::delete_region");
  const Region* region = regions == nullptr ? nullptr : regions->find_region(id);
  if (const int result = check(region == nullptr ? RC_FAILED : RC_OK); result != RC_OK)
    return trace.leave(result);
  // An old picture of the card could show a neighbour as incomplete, and cost it its tiles.
  tiles_.reset();
  if (const int result = read_tiles(); result != RC_OK) return trace.leave(result);
  auto neighbours = find_installed_regions(*regions);
  neighbours.erase(id);

  // Handed back only when the card has come to match it.
  T_TilesMap tiles = *std::exchange(tiles_, std::nullopt);
  std::vector<std::size_t> deleted;
  DeletePackage package(drive_);
  for (const Region::Tile& region_tile : region->tiles()) {
    const std::string_view tile = regions->tile_name(region_tile.index);
    const auto users = regions->users_of(region_tile.index);
    const auto keeper = std::ranges::find_if(
        users, [&](const Region* user) { return neighbours.contains(user->id()); });
    if (keeper != users.end()) {
      Tracer::TraceDebug("tile %s is referenced at least in region %s - don't delete it", tile,
                         (*keeper)->name());
      continue;
    }
    Tracer::TraceDebug("add tile %s to delete package - no reference found", tile);
    if (const CardTile* file = tiles.find(tile)) {
      package.add_file(tiles.path(*file));
      deleted.push_back(static_cast<std::size_t>(file - tiles.tiles.data()));
    } else {
      Tracer::TraceWarning("Tile %s of region %s not found in diskcache", tile, region->name());
    }
  }

  const int result = check(package.delete_all());
  if (result == RC_OK) {
    tiles.take_out(std::move(deleted));
    tiles_ = std::move(tiles);
    drive_.set_region_deleted(id, true);
  }
  return trace.leave(result);
}

int MapsBucket::add_diskcache_to_delete(DeletePackage& package) {
  ResultTrace trace("Halvane::MapsBucket::add_diskcache_to_delete");
  if (const int result = ensure_initialized(); result != RC_OK) return trace.leave(result);
  const CardLayout card(file_system_);
  for (const wchar_t name : CardLayout::kTileFolderNames) {
    package.add_item(DeletePackage::DeleteKind::FolderFilesRec,
                     path_combine(card.diskcache, {name}));
  }
  // The list goes before the city indexes: one that is gone but still listed is never fetched
  // again.
  for (const std::wstring& folder : {card.cityindex_list, card.cityindexes, card.speedcams}) {
    package.add_item(DeletePackage::DeleteKind::FolderContent, folder);
  }
  package.add_file(card.cachedat_header);
  return trace.leave(RC_OK);
}

int MapsBucket::run_and_measure(DeletePackage& package) {
  // Beforehand, so that no unsaved city-index list is written back over the emptied card.
  invalidate();
  const int result = package.delete_all();
  // The recorded size is advice for the phone, and is put right by the next measuring.
  static_cast<void>(store_diskcache_size());
  return result;
}

int MapsBucket::empty_card(bool with_voices) {
  if (!file_system_.has_map_settings()) return RC_OK;
  DeletePackage package(drive_);
  int result = with_voices ? add_voices_to_delete(package) : RC_OK;
  if (result == RC_OK) result = add_diskcache_to_delete(package);
  return result == RC_OK ? run_and_measure(package) : result;
}

int MapsBucket::empty_diskcache() {
  ResultTrace trace("Halvane::MapsBucket::empty_diskcache");
  return trace.leave(empty_card(false));
}

int MapsBucket::delete_all() {
  ResultTrace trace("Halvane::MapsBucket::delete_all");
  const auto settings = file_system_.map_settings();
  return trace.leave(empty_card(settings && settings->is_newer_client()));
}

int MapsBucket::create_diskcache() {
  ResultTrace trace("Halvane::MapsBucket::create_diskcache");
  if (!file_system_.has_map_settings()) return trace.leave(RC_OK);
  for (const std::wstring& folder : CardLayout(file_system_).tile_folders()) {
    if (const int result = file_system_.create_directory(folder); result != RC_OK) {
      Tracer::TraceError("error creating diskcache folder %s", folder);
      return trace.leave(check(result));
    }
  }
  const int result = file_system_.flush();
  return trace.leave(result == RC_OK ? RC_OK : check(result));
}

int MapsBucket::query_diskcache_size(std::uint64_t& size) {
  return check(file_system_.get_directory_size(m_maps_root, size));
}

int MapsBucket::store_diskcache_size() {
  std::uint64_t size = 0;
  const int result = query_diskcache_size(size);
  const auto settings = file_system_.map_settings();
  return result == RC_OK && settings ? settings->set_diskcache_size(size) : result;
}

int MapsBucket::update_diskcache_size() {
  ResultTrace trace("Halvane::MapsBucket::update_diskcache_size");
  invalidate();
  return trace.leave(store_diskcache_size());
}

CityIndexManager& MapsBucket::get_cityindex_mgr() {
  if (!cityindex_manager_) cityindex_manager_ = std::make_unique<CityIndexManager>(file_system_);
  return *cityindex_manager_;
}

bool MapsBucket::has_cityindex(unsigned id) {
  return get_cityindex_mgr().has_cityindex(id);
}

void MapsBucket::OnNewCityIndexFile(const URLInfo& info, const std::wstring& target) {
  Tracer::TraceDebug("%s url=%s target=%s )", "Halvane::MapsBucket::OnNewCityIndexFile", info.url(),
                     target);
  get_cityindex_mgr().add_folder(info, target);
}

int MapsBucket::save_cityindex() {
  CityIndexManager& list = get_cityindex_mgr();
  return !list.is_modified() || list.save() ? RC_OK : RC_FILE_SYSTEM_FAILED;
}

}  // namespace Halvane
