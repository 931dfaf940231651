#pragma once

#include <cstdint>
#include <string>

#include "halvane/version_info.h"

namespace Halvane {

class FileSystem;

/// The values of "config.cfg": which map version a card holds and how large its disk cache is. The
/// file system must outlive it.
class ConfigFile {
 public:
  static constexpr wchar_t kFileName[] = L"config.cfg";

  // Both throw PhoneDriveInvalidException.

  /// Reads the file.
  ConfigFile(FileSystem& file_system, std::wstring path);
  /// Writes a new file, and makes its folder if need be.
  ConfigFile(FileSystem& file_system, std::wstring path, const VersionInfo& maps_version);

  const VersionInfo& version() const { return version_; }
  std::uint64_t diskcache_size() const { return diskcache_size_; }

  // Each writes the file when the value is new. After a failure the old value stays, as on the
  // card.
  [[nodiscard]] int set_version(const VersionInfo& version);
  [[nodiscard]] int set_diskcache_size(std::uint64_t size);

 private:
  int read();
  int write(const VersionInfo& version, std::uint64_t diskcache_size) const;

  FileSystem* file_system_;
  std::wstring path_;
  VersionInfo version_;
  std::uint64_t diskcache_size_ = 0;
};

}  // namespace Halvane
