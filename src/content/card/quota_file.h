#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halvane/version_info.h"

namespace Halvane {

class FileSystem;

/// The values of "qf", the phone map application's settings file on a drive. Its folders are
/// relative to the drive's root and never lead out of it. The file system must outlive it.
class QuotaFile {
 public:
  /// Where the file is looked for, in this order.
  static constexpr std::array kPlaces = {L"private\\20001f63\\diskcache\\qf",
                                         L"private\\20001f63\\qf", L"qf"};

  /// The first file of kPlaces that can be read.
  static std::optional<QuotaFile> find_quota_file(FileSystem& file_system);
  /// Writes a file with the values of `source` at the root of `target`.
  static std::optional<QuotaFile> create_quota_file(FileSystem& target, const QuotaFile& source);

  /// Default values, for a file at the drive's root. Reads nothing.
  explicit QuotaFile(FileSystem& file_system);
  /// Reads either form of the file. Throws PhoneDriveInvalidException.
  QuotaFile(FileSystem& file_system, std::wstring file_path);

  /// Writes the whole file, in the key:value form and with the keys that we know.
  [[nodiscard]] bool write() const;

  const VersionInfo& client_version() const { return client_version_; }
  /// An invalid version changes nothing.
  void set_client_version(const VersionInfo& version);

  std::wstring path;
  std::wstring cachedats;
  std::wstring diskcache;
  std::wstring voicefiles;
  std::wstring ttffiles;
  std::wstring client_id;
  std::wstring map_version;
  std::wstring voice_mode;
  std::wstring build;
  std::wstring languageID;
  std::uint64_t quota = 0;

 private:
  bool read(const std::vector<std::wstring>& lines);
  bool read_legacy(const std::vector<std::wstring>& lines);
  bool folders_stay_on_drive() const;

  FileSystem* file_system_;
  VersionInfo client_version_;
  bool has_client_version_ = false;  // A version that only the client id implies is not written.
};

}  // namespace Halvane
