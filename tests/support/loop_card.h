#pragma once

#include <string>

#include "support/files.h"

namespace support {

/// Gives the calling thread, and the threads that it starts, a mount table of their own. Answers
/// why that is not possible here, or nothing.
std::string enter_private_mount_namespace();

/// A real file system in an image file, mounted through a loop device.
///
/// FAT32 goes through fusefat, which ignores fsync, and lists the card's label as an empty file at
/// its root: see `listed_label`. A FAT label has 11 characters at most, and mkfs.vfat refuses any
/// that are not ASCII.
class LoopCard {
 public:
  enum class Format { Ext4, ExFat, Fat32 };

  /// With `medium_megabytes`, the image lies on a medium that is full before the card is, so that
  /// the writes which do not fit fail below the card's file system. A FAT32 card has 40 megabytes
  /// at least, since FAT32 needs so many clusters.
  LoopCard(const fs::path& mount_point, Format format, const std::string& label, int megabytes = 16,
           int medium_megabytes = 0);
  ~LoopCard();

  void mount(bool read_only = false);
  /// Fails the test, and answers false, when anybody still has a file open.
  bool unmount();
  bool is_mounted() const;
  /// Takes the card away from under whoever is using it.
  void pull();
  /// Changes files while the card is unmounted, as the phone would.
  void write_while_away(const Files& files);
  /// Gives the medium room for the whole card and repairs the card's file system, as a user would
  /// after writes had failed. The card must be unmounted.
  void mend_medium();

  /// Makes /sys/dev/block show the mounted card as a USB disk of this vendor.
  void pose_as_usb_disk(const std::string& vendor) const;

  /// The name of the empty file under which fusefat lists a FAT card's label at its root, or
  /// nothing for the other formats.
  std::string listed_label() const;

 private:
  void mount_at(const fs::path& mount_point, bool read_only) const;

  const fs::path mount_point_;
  const fs::path medium_;
  const fs::path image_;
  const int megabytes_;
  const Format format_;
  const std::string label_;
  bool mounted_ = false;
};

}  // namespace support
