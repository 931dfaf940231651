#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/descriptor.h"
#include "platform/file.h"

namespace Halvane::platform {

/// Links, devices and pipes are `Other`.
enum class FileKind { File, Folder, Other };

struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  // Seconds since 1970.
  std::uint64_t created = 0;
  std::uint64_t accessed = 0;
  std::uint64_t written = 0;
};

struct FolderEntry {
  std::string name;
  FileKind kind;
};

/// An open folder. Its operations take the exact name of one entry and never follow a link.
class Folder {
 public:
  [[nodiscard]] std::error_code open(const std::string& native_path);
  [[nodiscard]] std::error_code open_folder(const std::string& name, Folder& folder) const;
  /// The same for several names joined by "/", in one step. Older systems cannot do it.
  [[nodiscard]] std::error_code open_path(const std::string& relative_path, Folder& folder) const;
  [[nodiscard]] std::error_code open_file(const std::string& name, File& file) const;
  /// Fails when the name is taken.
  [[nodiscard]] std::error_code create_file(const std::string& name, File& file) const;
  /// Opens a plain file for writing at its end, and makes it when it is missing.
  [[nodiscard]] std::error_code append_file(const std::string& name, File& file) const;
  [[nodiscard]] std::error_code create_folder(const std::string& name) const;

  [[nodiscard]] std::error_code status(const std::string& name, FileStatus& status) const;
  /// Replaces `entries` with everything but "." and "..".
  [[nodiscard]] std::error_code list(std::vector<FolderEntry>& entries) const;
  /// Adds the sizes of all files below this folder, leaving out names that begin with a dot.
  [[nodiscard]] std::error_code add_visible_size(std::uint64_t& total) const;

  /// Replaces a file that has the new name, in one step.
  [[nodiscard]] std::error_code move(const std::string& name, const Folder& target,
                                     const std::string& new_name) const;
  [[nodiscard]] std::error_code remove_file(const std::string& name) const;
  [[nodiscard]] std::error_code remove_empty_folder(const std::string& name) const;
  /// Never enters another mount.
  [[nodiscard]] std::error_code remove_tree(const std::string& name) const;
  /// Removes what it can, and answers the first failure.
  [[nodiscard]] std::error_code remove_content() const;

  /// Waits until this folder's entries have reached the medium.
  [[nodiscard]] std::error_code sync() const;
  /// Waits until everything written to the folder's volume has.
  [[nodiscard]] std::error_code sync_volume() const;
  /// Tells this folder's volume from every other one that is mounted; 0 when unknown.
  std::uint64_t volume_id() const;
  /// Keeps out other threads and processes that do the same, until this object is destroyed.
  void lock() const { descriptor_.lock(Descriptor::Lock::Exclusive); }
  /// The same without waiting: false when somebody else has the lock.
  bool try_lock() const;
  /// Whether `native_path` leads to this folder, which may have been deleted since it was opened.
  bool is_at(const std::string& native_path) const;

 private:
  bool is_mount_point() const;

  Descriptor descriptor_;
};

/// The volume_id of whatever `native_path` leads to, without opening it; 0 when unknown.
std::uint64_t volume_id_of(const std::string& native_path);

}  // namespace Halvane::platform
