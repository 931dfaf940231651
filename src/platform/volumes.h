#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/named_objects.h"

namespace Halvane::platform {

// A volume is a mount that a block device backs. All paths here are native ones.

/// What is known of the device behind a volume.
struct StorageDescriptor {
  bool on_usb = false;
  std::optional<std::string> vendor_id;
};

struct VolumeSpace {
  std::uint64_t total_bytes;
  std::uint64_t free_bytes;  ///< For this user.
  bool read_only;
};

/// Where the file system that holds `path`, or would hold it, is mounted. It need not be a volume.
std::optional<std::string> mount_point_of(const std::string& path);

/// Nothing when nothing is mounted there; the empty text when what is has no label.
std::optional<std::string> volume_label(const std::string& mount_point);

/// Nothing when there is no volume there.
std::optional<StorageDescriptor> storage_descriptor(const std::string& mount_point);

[[nodiscard]] std::error_code volume_space(const std::string& path, VolumeSpace& space);

/// Follows the volumes that come and go. It is signalled when the mount table has changed.
class VolumeMonitor : public Waitable {
 public:
  /// Mount points.
  struct Changes {
    std::vector<std::string> removed;
    std::vector<std::string> arrived;
  };

  /// Throws std::system_error.
  VolumeMonitor();

  /// What changed since the last call; to the first, every volume has just arrived.
  Changes take_changes();

 private:
  struct Volume {
    std::string mount_point;
    int mount_id;
    std::uint64_t device;
    /// The card that is put back gets the same mount id and device again, but not this.
    std::uint64_t volume_id;
    bool operator==(const Volume&) const = default;
  };

  std::vector<Volume> known_;
};

}  // namespace Halvane::platform
