#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct zip;

namespace Halvane {

/// A local zip archive, open for reading.
class ZipArchive {
 public:
  struct Entry {
    std::uint64_t index;
    std::wstring name;  ///< As the archive has it; not to be trusted.
    std::uint64_t size;
    bool is_directory;
  };

  /// RC_CREATE_FAILED when the file cannot be opened, RC_UNZIP_FAILED when it is no sound archive.
  [[nodiscard]] int open(const std::wstring& path);

  std::uint64_t entry_count() const;
  std::optional<Entry> entry(std::uint64_t index) const;

  /// Hands the entry's bytes to `take`, which answers false to stop. True only when all of them
  /// were taken and match the entry's size and checksum.
  [[nodiscard]] bool read(const Entry& entry,
                          const std::function<bool(std::span<const char>)>& take) const;

 private:
  struct Close {
    void operator()(zip* archive) const;
  };

  std::unique_ptr<zip, Close> archive_;
};

/// The path below a target folder, with "\", at which an entry of this name belongs. Nothing when
/// the name is absolute, has a drive prefix, climbs with ".." or names nothing.
std::optional<std::wstring> safe_entry_path(const std::wstring& name);

}  // namespace Halvane
