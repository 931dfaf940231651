#pragma once

#include <cstdint>
#include <string>

#include "content/card/config_file.h"
#include "content/card/quota_file.h"
#include "halvane/mutex.h"

namespace Halvane {

class TraceFn;

/// A drive's quota file and config file. It reads them once; each setter writes its file at once,
/// and changes nothing when that fails. Any thread may call. The file system must outlive it.
class MapSettings {
 public:
  /// Throws PhoneDriveInvalidException when either file cannot be read.
  explicit MapSettings(FileSystem& file_system);

  // --- The quota file. Folders are relative to the drive's root.

  QuotaFile quota_file() const;
  std::wstring client_id() const { return read(&QuotaFile::client_id); }
  std::wstring build() const { return read(&QuotaFile::build); }
  std::uint64_t quota() const { return read(&QuotaFile::quota); }
  std::wstring diskcache_folder() const { return read(&QuotaFile::diskcache); }
  std::wstring ttf_folder() const { return read(&QuotaFile::ttffiles); }
  std::wstring voice_folder() const { return read(&QuotaFile::voicefiles); }
  /// The folder that holds the disk cache.
  std::wstring cities_folder() const;
  /// As the content server wants it: "l05" for the language 5.
  std::wstring language_id() const;
  /// The version of the phone map application.
  VersionInfo qf_version() const;
  MapsappVersionInfo mapsapp_version() const;
  /// From 1.3 on, the application has the newer voices and speed cameras.
  bool is_newer_client() const;
  bool is_trl_client() const;

  /// An empty client id and an invalid version leave those values alone.
  [[nodiscard]] bool update_qf(const VersionInfo& version, const std::wstring& client_id,
                               const std::wstring& build);
  [[nodiscard]] bool set_voice_folder(const std::wstring& folder);

  // --- The config file

  VersionInfo maps_version_info() const;
  /// As the content server wants it.
  std::wstring maps_version_string() const { return format_version(maps_version_info()); }
  /// As the host shows it.
  std::wstring maps_version() const;
  /// What set_maps_version was last given.
  std::wstring server_map_version() const;

  [[nodiscard]] int set_maps_version(const VersionInfo& version);
  [[nodiscard]] int set_diskcache_size(std::uint64_t size);

  /// Gives another drive these settings, with an empty disk cache.
  [[nodiscard]] int copy_to_target(FileSystem& target) const;

 private:
  /// `trace` spans the reading of both files.
  MapSettings(FileSystem& file_system, const TraceFn& trace);

  template <typename Value>
  Value read(Value QuotaFile::*field) const {
    const Mutex::ScopedLock lock(&mutex_);
    return quota_file_.*field;
  }

  bool replace_quota_file(const QuotaFile& changed);
  bool needs_h_suffix() const;
  std::wstring format_version(const VersionInfo& version) const;

  mutable Mutex mutex_;  // Guards everything below.
  QuotaFile quota_file_;
  ConfigFile config_;
  VersionInfo server_map_version_;
};

}  // namespace Halvane
