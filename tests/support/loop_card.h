#pragma once

#include <string>

#include "support/files.h"

namespace support {

/// Gives the calling thread, and the threads that it starts, a mount table of their own. Answers
/// why that is not possible here, or nothing.
std::string enter_private_mount_namespace();

/// A real file system in an image file, mounted through a loop device.
class LoopCard {
 public:
  enum class Format { Ext4, ExFat };

  LoopCard(const fs::path& mount_point, Format format, const std::string& label,
           int megabytes = 16);
  ~LoopCard();

  void mount(bool read_only = false);
  /// Fails when anybody still has a file open.
  void unmount();
  /// Takes the card away from under whoever is using it.
  void pull();
  /// Changes files while the card is unmounted, as the phone would.
  void write_while_away(const Files& files);

  /// Makes /sys/dev/block show the mounted card as a USB disk of this vendor.
  void pose_as_usb_disk(const std::string& vendor) const;

 private:
  void mount_at(const fs::path& mount_point, bool read_only) const;

  const fs::path mount_point_;
  const fs::path image_;
  const Format format_;
  bool mounted_ = false;
};

}  // namespace support
