#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "halvane/version_info.h"

namespace Halvane {

class Encode;
class FileSystem;
class PhoneDrive;

/// Asks the version service about one drive and brings the drive to the version that it wants. An
/// object serves one operation, on one thread.
class VersionManager {
 public:
  explicit VersionManager(PhoneDrive& drive);

  /// Compares the drive's map version with the server's. When the server's is newer it answers
  /// RC_MAP_UPDATE_AVAILABLE or, with `force`, empties the card and records the new version.
  /// Otherwise it moves a card of the older layout and fetches the files that the disk cache lacks.
  ///
  /// Throws ConversionFailedException when the setting "MapMapVersion" does not parse.
  [[nodiscard]] int update_map_version(bool force);

  /// It is fetched once per object.
  [[nodiscard]] int GetServerVersion(VersionInfo& version);
  /// Appends.
  [[nodiscard]] int GetFeatureVersion(std::vector<VersionInfo>& versions) const;

  // Both store their file in the disk cache.
  [[nodiscard]] int download_cachedat_header() const;
  [[nodiscard]] int download_category_tree() const;

 private:
  struct Request;

  int setVersion(const VersionInfo& version);
  void encode(Encode& query, std::uint16_t type) const;
  int fetch(const Request& request, const std::function<void(Encode&)>& add_items,
            std::vector<char>& answer) const;

  int Check_version(bool force);
  void Check_major_minor_or_better_feature(const VersionInfo& current, VersionInfo& target) const;
  int UpdateMapsVersion(const VersionInfo& version);
  int UpdateToVersion(const VersionInfo& version);
  int move_qf_voice();
  bool check_private_layout() const;
  int move_diskcache();
  int refresh_cached_files() const;

  PhoneDrive& drive_;
  FileSystem& file_system_;
  VersionInfo server_version_;
  VersionInfo map_version_{0, 0, 13, 0};
  VersionInfo client_version_{1, 2, 0, 0};
};

}  // namespace Halvane
