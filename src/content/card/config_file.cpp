#include "content/card/config_file.h"

#include "devices/filesystem/file_system.h"
#include "frame/exceptions.h"
#include "frame/little_endian.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"

namespace Halvane {
namespace {

// The file is five 32-bit version words, a marker and a 64-bit size. The older form has a 32-bit
// size in place of the marker, and ends there.
constexpr std::uint32_t kLongSizeMarker = 0xFFFFFFFF;
constexpr std::size_t kOlderFormSize = 24;
constexpr std::size_t kFileSize = 32;

}  // namespace

ConfigFile::ConfigFile(FileSystem& file_system, std::wstring path)
    : file_system_(&file_system), path_(std::move(path)) {
  Tracer::TraceDebug("creating ConfigFile object for drive %s with path %s",
                     file_system.root_path(), path_);
  if (read() != RC_OK) {
    Tracer::TraceError("failed creating ConfigFile object for drive %s with path %s",
                       file_system.root_path(), path_);
    throw PhoneDriveInvalidException();
  }
}

ConfigFile::ConfigFile(FileSystem& file_system, std::wstring path, const VersionInfo& maps_version)
    : file_system_(&file_system), path_(std::move(path)), version_(maps_version) {
  version_.fifth = 0;
  const std::wstring folder = directory_part(path_);
  // A failure shows in the write.
  if (!file_system.directory_exists(folder))
    static_cast<void>(file_system.create_directory(folder));
  if (write(version_, diskcache_size_) != RC_OK) throw PhoneDriveInvalidException();
}

int ConfigFile::read() {
  std::vector<char> bytes;
  if (!file_system_->file_exists(path_) || file_system_->read_file(path_, bytes) != RC_OK ||
      bytes.size() < kOlderFormSize) {
    return RC_FAILED;
  }
  const auto word = [&](std::size_t index) {
    return from_little_endian<std::uint32_t>(as_text(bytes).substr(4 * index));
  };
  version_ = VersionInfo(word(0), word(1), word(2), word(3), word(4));
  diskcache_size_ = word(5);
  if (diskcache_size_ != kLongSizeMarker) return RC_OK;
  if (bytes.size() < kFileSize) return RC_FAILED;
  diskcache_size_ = from_little_endian<std::uint64_t>(as_text(bytes).substr(kOlderFormSize));
  return RC_OK;
}

int ConfigFile::write(const VersionInfo& version, std::uint64_t diskcache_size) const {
  std::string image;
  for (const std::uint32_t word : {version.major, version.minor, version.third, version.fourth,
                                   version.fifth, kLongSizeMarker}) {
    image += as_text(to_little_endian(word));
  }
  image += as_text(to_little_endian(diskcache_size));
  return file_system_->write_file(path_, image, true);
}

int ConfigFile::set_version(const VersionInfo& version) {
  if (version == version_) return RC_OK;
  const int result = write(version, diskcache_size_);
  if (result == RC_OK) version_ = version;
  return result;
}

int ConfigFile::set_diskcache_size(std::uint64_t size) {
  if (size == diskcache_size_) return RC_OK;
  const int result = write(version_, size);
  if (result == RC_OK) diskcache_size_ = size;
  return result;
}

}  // namespace Halvane
