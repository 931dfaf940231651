#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/handle.h"

namespace Halvane::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::uint64_t volume_id_at(int folder, const char* path, int flags) {
  // From Linux 6.8 on. Unlike the device number and the mount id, the next card does not get it
  // again.
  constexpr unsigned kUniqueMountId = 0x4000;
  struct statx found {};
  if (statx(folder, path, flags | AT_STATX_DONT_SYNC, kUniqueMountId, &found) != 0) return 0;
  return (found.stx_mask & kUniqueMountId) != 0 ? found.stx_mnt_id
                                                : makedev(found.stx_dev_major, found.stx_dev_minor);
}

FileKind kind_of(mode_t mode) {
  return S_ISREG(mode) ? FileKind::File : S_ISDIR(mode) ? FileKind::Folder : FileKind::Other;
}

}  // namespace

std::error_code Folder::open(const std::string& native_path) {
  return descriptor_.adopt(::open(native_path.c_str(), kFolderFlags));
}

std::error_code Folder::open_folder(const std::string& name, Folder& folder) const {
  return folder.descriptor_.adopt(
      openat(descriptor_.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
}

std::error_code Folder::open_path(const std::string& relative_path, Folder& folder) const {
  const open_how how{
      .flags = kFolderFlags, .mode = 0, .resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS};
  return folder.descriptor_.adopt(static_cast<int>(
      syscall(SYS_openat2, descriptor_.get(), relative_path.c_str(), &how, sizeof how)));
}

std::error_code Folder::open_file(const std::string& name, File& file) const {
  Descriptor opened;
  const auto error = opened.adopt(
      openat(descriptor_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  file = File(std::move(opened));
  return error;
}

std::error_code Folder::create_file(const std::string& name, File& file) const {
  Descriptor opened;
  const auto error = opened.adopt(
      openat(descriptor_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  file = File(std::move(opened));
  return error;
}

std::error_code Folder::append_file(const std::string& name, File& file) const {
  Descriptor opened;
  const auto error =
      opened.adopt(openat(descriptor_.get(), name.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666));
  file = File(std::move(opened));
  return error;
}

std::error_code Folder::create_folder(const std::string& name) const {
  return error_of(mkdirat(descriptor_.get(), name.c_str(), 0777));
}

std::error_code Folder::status(const std::string& name, FileStatus& status) const {
  struct statx found {};
  if (auto error = error_of(statx(descriptor_.get(), name.c_str(), AT_SYMLINK_NOFOLLOW,
                                  STATX_BASIC_STATS | STATX_BTIME, &found))) {
    return error;
  }
  const auto& created = (found.stx_mask & STATX_BTIME) != 0 ? found.stx_btime : found.stx_ctime;
  status = {.kind = kind_of(found.stx_mode),
            .size = found.stx_size,
            .created = static_cast<std::uint64_t>(created.tv_sec),
            .accessed = static_cast<std::uint64_t>(found.stx_atime.tv_sec),
            .written = static_cast<std::uint64_t>(found.stx_mtime.tv_sec)};
  return {};
}

std::error_code Folder::list(std::vector<FolderEntry>& entries) const {
  entries.clear();
  const int number = openat(descriptor_.get(), ".", kFolderFlags);
  if (number < 0) return last_error();
  const Handle<DIR, closedir> stream(fdopendir(number));
  if (!stream) {
    const auto error = last_error();
    close(number);
    return error;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(stream.get());
    if (entry == nullptr) return error_of(errno);
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FileStatus found{.kind = kind_of(DTTOIF(entry->d_type))};
    if (entry->d_type == DT_UNKNOWN) {
      const auto error = status(entry->d_name, found);
      if (error == std::errc::no_such_file_or_directory) continue;
      if (error) return error;
    }
    entries.push_back({std::string(name), found.kind});
  }
}

std::error_code Folder::add_visible_size(std::uint64_t& total) const {
  std::vector<FolderEntry> entries;
  if (auto error = list(entries)) return error;
  for (const auto& [name, kind] : entries) {
    if (name.starts_with('.')) continue;
    if (kind == FileKind::Folder) {
      Folder folder;
      if (auto error = open_folder(name, folder)) return error;
      if (auto error = folder.add_visible_size(total)) return error;
    } else if (kind == FileKind::File) {
      FileStatus found;
      if (auto error = status(name, found)) return error;
      total += found.size;
    }
  }
  return {};
}

std::error_code Folder::move(const std::string& name, const Folder& target,
                             const std::string& new_name) const {
  return error_of(
      renameat(descriptor_.get(), name.c_str(), target.descriptor_.get(), new_name.c_str()));
}

std::error_code Folder::remove_file(const std::string& name) const {
  return error_of(unlinkat(descriptor_.get(), name.c_str(), 0));
}

std::error_code Folder::remove_empty_folder(const std::string& name) const {
  return error_of(unlinkat(descriptor_.get(), name.c_str(), AT_REMOVEDIR));
}

std::error_code Folder::remove_tree(const std::string& name) const {
  Folder folder;
  if (auto error = open_folder(name, folder)) return error;
  if (folder.is_mount_point()) return make_error_code(std::errc::cross_device_link);
  if (auto error = folder.remove_content()) return error;
  return remove_empty_folder(name);
}

std::error_code Folder::remove_content() const {
  std::vector<FolderEntry> entries;
  if (auto error = list(entries)) return error;
  std::error_code first_error;
  for (const auto& [name, kind] : entries) {
    const auto error = kind == FileKind::Folder ? remove_tree(name) : remove_file(name);
    if (!first_error) first_error = error;
  }
  return first_error;
}

std::error_code Folder::sync() const {
  const auto error = error_of(fsync(descriptor_.get()));
  // Some file systems have nothing to sync for a folder, and say so this way.
  return error == std::errc::invalid_argument ? std::error_code() : error;
}

std::error_code Folder::sync_volume() const {
  if (auto error = error_of(syncfs(descriptor_.get()))) return error;
  // syncfs does not reach the daemon of a FUSE file system; this does.
  return sync();
}

bool Folder::try_lock() const {
  return descriptor_.lock(Descriptor::Lock::ExclusiveIfFree) || errno != EWOULDBLOCK;
}

bool Folder::is_at(const std::string& native_path) const {
  struct stat own {};
  struct stat named {};
  return fstat(descriptor_.get(), &own) == 0 && stat(native_path.c_str(), &named) == 0 &&
         own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

bool Folder::is_mount_point() const {
  struct statx found {};
  return statx(descriptor_.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &found) == 0 &&
         (found.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

std::uint64_t Folder::volume_id() const {
  return volume_id_at(descriptor_.get(), "", AT_EMPTY_PATH);
}

std::uint64_t volume_id_of(const std::string& native_path) {
  return volume_id_at(AT_FDCWD, native_path.c_str(), AT_NO_AUTOMOUNT);
}

}  // namespace Halvane::platform
