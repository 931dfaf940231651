#include "platform/volumes.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <libmount/libmount.h>
#include <libudev.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/folder.h"
#include "platform/handle.h"
#include "platform/local_path.h"

namespace Halvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr char kMountTable[] = "/proc/thread-self/mountinfo";

struct Mount {
  std::string mount_point;
  std::string source;
  int id;
  dev_t device;  ///< 0 without a block device.
};

dev_t block_device_of(libmnt_fs* mount) {
  if (major(mnt_fs_get_devno(mount)) != 0) return mnt_fs_get_devno(mount);
  // Some file systems, btrfs for one, show a made-up number and name their device only as source.
  const char* source = mnt_fs_get_srcpath(mount);
  struct stat status {};
  const bool has_device = source != nullptr && !mnt_fs_is_pseudofs(mount) &&
                          !mnt_fs_is_netfs(mount) && stat(source, &status) == 0 &&
                          S_ISBLK(status.st_mode);
  return has_device ? status.st_rdev : 0;
}

/// Of several mounts on one mount point, only the one on top.
std::optional<std::vector<Mount>> read_mounts() {
  const Handle<libmnt_table, mnt_unref_table> table(mnt_new_table_from_file(kMountTable));
  const Handle<libmnt_iter, mnt_free_iter> position(mnt_new_iter(MNT_ITER_FORWARD));
  if (!table || !position) return std::nullopt;
  std::vector<Mount> mounts;
  for (libmnt_fs* mount = nullptr; mnt_table_next_fs(table.get(), position.get(), &mount) == 0;) {
    const char* target = mnt_fs_get_target(mount);
    const char* source = mnt_fs_get_source(mount);
    if (target == nullptr) continue;
    std::erase_if(mounts, [&](const Mount& covered) { return covered.mount_point == target; });
    mounts.push_back({target, source ? source : "", mnt_fs_get_id(mount), block_device_of(mount)});
  }
  return mounts;
}

std::optional<Mount> find_mount(const std::string& mount_point) {
  for (const Mount& mount : read_mounts().value_or(std::vector<Mount>())) {
    if (mount.mount_point == mount_point) return mount;
  }
  return std::nullopt;
}

/// Undoes udev's "\x20" notation.
std::string unescape(std::string_view text) {
  std::string plain;
  while (!text.empty()) {
    unsigned byte = 0;
    const bool escaped =
        text.size() >= 4 && text.starts_with("\\x") &&
        std::from_chars(&text[2], text.data() + 4, byte, 16).ptr == text.data() + 4;
    plain += escaped ? static_cast<char>(byte) : text[0];
    text.remove_prefix(escaped ? 4 : 1);
  }
  return plain;
}

std::optional<std::string> label_from_udev(dev_t number) {
  const Handle<udev, udev_unref> context(udev_new());
  if (!context) return std::nullopt;
  const Handle<udev_device, udev_device_unref> device(
      udev_device_new_from_devnum(context.get(), 'b', number));
  const char* label =
      device ? udev_device_get_property_value(device.get(), "ID_FS_LABEL_ENC") : nullptr;
  if (label == nullptr) return std::nullopt;
  return unescape(label);
}

std::string label_from_device(const std::string& device_file) {
  const Handle<blkid_struct_probe, blkid_free_probe> probe(
      blkid_new_probe_from_filename(device_file.c_str()));
  const char* label = nullptr;
  const bool found = probe && blkid_do_safeprobe(probe.get()) == 0 &&
                     blkid_probe_lookup_value(probe.get(), "LABEL", &label, nullptr) == 0;
  return found ? label : "";
}

}  // namespace

std::optional<std::string> mount_point_of(const std::string& path) {
  const auto mounts = read_mounts();
  if (!mounts) return std::nullopt;
  fs::path above = nearest_existing(path);
  if (above.empty()) return std::nullopt;
  while (above.has_relative_path() &&
         std::ranges::count(*mounts, above.native(), &Mount::mount_point) == 0) {
    above = above.parent_path();
  }
  return above;
}

std::optional<std::string> volume_label(const std::string& mount_point) {
  const auto mount = find_mount(mount_point);
  // The root of a changed-root environment is in no mount table.
  if (!mount) return mount_point == "/" ? std::optional<std::string>("") : std::nullopt;
  if (mount->device == 0) return "";
  if (auto label = label_from_udev(mount->device)) return label;
  return label_from_device(mount->source);
}

std::optional<StorageDescriptor> storage_descriptor(const std::string& mount_point) {
  const auto mount = find_mount(mount_point);
  if (!mount || mount->device == 0) return std::nullopt;
  std::error_code error;
  fs::path device = fs::canonical("/sys/dev/block/" + std::to_string(major(mount->device)) + ":" +
                                      std::to_string(minor(mount->device)),
                                  error);
  if (error) return std::nullopt;

  StorageDescriptor descriptor;
  for (; device.has_relative_path() && !descriptor.on_usb; device = device.parent_path()) {
    descriptor.on_usb = fs::read_symlink(device / "subsystem", error).filename() == "usb";
    std::ifstream attribute(device / "vendor");
    if (std::string vendor; !descriptor.vendor_id && std::getline(attribute, vendor)) {
      descriptor.vendor_id = vendor;
    }
  }
  return descriptor;
}

std::error_code volume_space(const std::string& path, VolumeSpace& space) {
  struct statvfs status {};
  if (auto error = error_of(statvfs(path.c_str(), &status))) return error;
  space = {.total_bytes = std::uint64_t{status.f_blocks} * status.f_frsize,
           .free_bytes = std::uint64_t{status.f_bavail} * status.f_frsize,
           .read_only = (status.f_flag & ST_RDONLY) != 0};
  return {};
}

VolumeMonitor::VolumeMonitor() : Waitable(open(kMountTable, O_RDONLY | O_CLOEXEC), POLLPRI) {}

VolumeMonitor::Changes VolumeMonitor::take_changes() {
  const auto mounts = read_mounts();
  if (!mounts) return {};
  std::vector<Volume> present;
  Changes changes;
  for (const Mount& mount : *mounts) {
    if (mount.device == 0) continue;
    const Volume volume{mount.mount_point, mount.id, mount.device, volume_id_of(mount.mount_point)};
    present.push_back(volume);
    // A single file can be mounted too, but it is no card.
    std::error_code error;
    if (std::ranges::count(known_, volume) == 0 && !fs::is_regular_file(mount.mount_point, error)) {
      changes.arrived.push_back(mount.mount_point);
    }
  }
  for (const Volume& volume : known_) {
    if (std::ranges::count(present, volume) == 0) changes.removed.push_back(volume.mount_point);
  }
  known_ = std::move(present);
  return changes;
}

}  // namespace Halvane::platform
