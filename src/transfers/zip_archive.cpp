#include "transfers/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <array>

#include "frame/paths.h"
#include "frame/text.h"
#include "halvane/results.h"
#include "platform/handle.h"
#include "platform/local_path.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr std::size_t kBlockSize = 51200;

}  // namespace

void ZipArchive::Close::operator()(zip* archive) const {
  zip_discard(archive);
}

int ZipArchive::open(const std::wstring& path) {
  int error = ZIP_ER_OK;
  archive_.reset(zip_open(platform::native_path(path).c_str(), ZIP_RDONLY, &error));
  if (archive_) return RC_OK;
  return error == ZIP_ER_NOENT || error == ZIP_ER_OPEN ? RC_CREATE_FAILED : RC_UNZIP_FAILED;
}

std::uint64_t ZipArchive::entry_count() const {
  return archive_ ? static_cast<std::uint64_t>(zip_get_num_entries(archive_.get(), 0)) : 0;
}

std::optional<ZipArchive::Entry> ZipArchive::entry(std::uint64_t index) const {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE;
  zip_stat_t status;
  if (zip_stat_index(archive_.get(), index, 0, &status) != 0 || (status.valid & kNeeded) != kNeeded)
    return std::nullopt;
  std::wstring name = platform::decode_utf8(status.name);
  const bool is_directory = ends_with_separator(name);
  return Entry{index, std::move(name), status.size, is_directory};
}

bool ZipArchive::read(const Entry& entry,
                      const std::function<bool(std::span<const char>)>& take) const {
  const platform::Handle<zip_file_t, zip_fclose> file(
      zip_fopen_index(archive_.get(), entry.index, 0));
  if (!file) return false;
  std::array<char, kBlockSize> block;
  for (std::uint64_t remaining = entry.size;;) {
    // libzip tests the checksum in the read that finds the end.
    const zip_int64_t count = zip_fread(file.get(), block.data(), block.size());
    if (count <= 0) return count == 0 && remaining == 0;
    const auto bytes = static_cast<std::size_t>(count);
    if (bytes > remaining || !take(std::span(block).first(bytes))) return false;
    remaining -= bytes;
  }
}

std::optional<std::wstring> safe_entry_path(const std::wstring& name) {
  const bool absolute = name.find_first_of(kPathSeparators) == 0;
  const bool has_drive_prefix = name.size() >= 2 && name[1] == L':';
  const std::vector<std::wstring> names = tokenize(name, kPathSeparators);
  if (absolute || has_drive_prefix || std::ranges::count(names, L"..") > 0) return std::nullopt;

  std::wstring path;
  for (const std::wstring& part : names) {
    if (part != L".") path = path_combine(std::move(path), part);
  }
  if (path.empty() && !ends_with_separator(name)) return std::nullopt;
  return path;
}

}  // namespace Halvane
