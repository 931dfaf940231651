#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/packages/speedcam_package.h"
#include "halvane/voice_item.h"

namespace Halvane {

class CityIndexManager;
class DeletePackage;
class FileEntry;
class FileSystem;
class PhoneDrive;
class Region;
class RegionQNRMap;
class VoiceBasePackage;

/// What lies on a drive's card: tiles, city indexes, voices and speed-camera files. Each is read at
/// its first use and kept until invalidate(); a reading that was cut short is never kept.
///
/// It has no lock: one operation at a time works on a drive. The drive must outlive it.
class MapsBucket {
 public:
  explicit MapsBucket(PhoneDrive& drive);
  ~MapsBucket();

  [[nodiscard]] int initialize();
  void invalidate();

  // --- Regions

  /// Appends the ids of the regions that have all their tiles on the card, ascending.
  [[nodiscard]] int GetRegionList(std::vector<unsigned>& ids);
  /// Whether the last listing found tiles that belong to no region.
  bool has_ota_tiles() const { return has_ota_tiles_; }
  /// Keeps each tile that another region needs which is complete on the card now.
  [[nodiscard]] int delete_region(unsigned id, RegionQNRMap* regions);

  // --- The disk cache

  /// Deletes tiles, city indexes, speed-camera files and the cached-data header.
  [[nodiscard]] int empty_diskcache();
  /// The same, and the voices of a newer client.
  [[nodiscard]] int delete_all();
  /// Makes the 256 tile folders.
  [[nodiscard]] int create_diskcache();
  /// Measures the whole maps root.
  [[nodiscard]] int query_diskcache_size(std::uint64_t& size);
  /// Invalidates, then measures and records the size in the config file.
  [[nodiscard]] int update_diskcache_size();

  // --- City indexes

  bool has_cityindex(unsigned id);
  void OnNewCityIndexFile(const URLInfo& info, const std::wstring& target);
  /// Writes the list if it has changed.
  [[nodiscard]] int save_cityindex();

  // --- Voices

  [[nodiscard]] int GetVoicesList(const VoiceBasePackage& package, std::vector<VoiceItem>& voices);
  [[nodiscard]] int delete_voice(const VoiceItem& voice);
  /// Deletes what is in the voice's folder but not in `keep`, which holds path keys.
  [[nodiscard]] int delete_voice_except(const VoiceItem& voice, const std::set<std::wstring>& keep);
  [[nodiscard]] int delete_all_voices();

  // --- Speed cameras

  /// Replaces each file of which the server has a newer version.
  [[nodiscard]] int UpdateSpeedcam();

 private:
  /// A file of a tile folder. Its tile name is its file name without the extension; tile names
  /// match in any case.
  struct CardTile {
    std::string file;    // Its name in its folder, in UTF-8.
    std::size_t folder;  // Into T_TilesMap::folders.

    std::string_view name() const { return std::string_view(file).substr(0, file.rfind('.')); }
  };

  /// The tiles of the disk cache, each name once: of two files with one tile name, the one listed
  /// last.
  struct T_TilesMap {
    /// What stands before the file name in the path of each tile folder's files.
    std::vector<std::wstring> folders;
    /// By ascending tile name.
    std::vector<CardTile> tiles;

    /// Sorts the tiles listed and keeps, of each name, the tile listed last.
    void sort_by_name();
    /// Null when the card has no such tile.
    const CardTile* find(std::string_view name) const;
    std::wstring path(const CardTile& tile) const;
    /// Takes out the tiles at these places of `tiles`.
    void take_out(std::vector<std::size_t> places);
  };

  int check(int result) const;
  int ensure_initialized();
  CityIndexManager& get_cityindex_mgr();

  int read_tiles();
  int CollectTiles(T_TilesMap& tiles);
  int for_each_tile_folder(const FileEntry& parent,
                           const std::function<int(const FileEntry&)>& visit);
  std::map<unsigned, const Region*> find_installed_regions(RegionQNRMap& regions);

  int empty_card(bool with_voices);
  int add_diskcache_to_delete(DeletePackage& package);
  int run_and_measure(DeletePackage& package);
  int store_diskcache_size();

  int read_voices();
  int CollectVoices(std::vector<VoiceItem>& voices);
  int add_voices_to_delete(DeletePackage& package);

  int read_speedcam_local();
  void load_speedcam_pkg();
  bool has_speedcam_update(const SpeedcamFile& local, ServerRecord& record) const;

  PhoneDrive& drive_;
  FileSystem& file_system_;
  std::wstring m_maps_root;
  bool initialized_ = false;
  bool has_ota_tiles_ = false;
  std::optional<T_TilesMap> tiles_;
  std::optional<std::vector<VoiceItem>> voices_;
  std::unique_ptr<CityIndexManager> cityindex_manager_;
  std::optional<SpeedcamPkg> speedcam_package_;
  std::optional<std::vector<SpeedcamFile>> speedcam_files_;
};

}  // namespace Halvane
