#include "support/loop_card.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace support {
namespace {

std::string shell_word(const fs::path& path) {
  return std::string("'").append(path).append("'");
}

/// Whatever the locale of the tests: mkfs.exfat reads a label by it, and refuses letters outside
/// ASCII under a POSIX one.
void must_run(const std::string& command) {
  ASSERT_TRUE(run("PATH=$PATH:/sbin:/usr/sbin; export LC_ALL=C.UTF-8; " + command)) << command;
}

}  // namespace

std::string enter_private_mount_namespace() {
  if (geteuid() != 0) return "mounting a card needs root";
  if (access("/dev/loop-control", W_OK) != 0 || access("/dev/fuse", W_OK) != 0)
    return "no loop devices or FUSE here";
  if (unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "no mount namespaces here";
  }
  // The machine's own USB disks are none of the tests' business.
  ::mount("tmpfs", "/sys/dev/block", "tmpfs", 0, nullptr);
  return "";
}

LoopCard::LoopCard(const fs::path& mount_point, Format format, const std::string& label,
                   int megabytes, int medium_megabytes)
    : mount_point_(fs::absolute(mount_point)),
      medium_(medium_megabytes > 0 ? mount_point_.string() + ".medium" : ""),
      image_(medium_.empty() ? fs::path(mount_point_.string() + ".img") : medium_ / "card.img"),
      megabytes_(format == Format::Fat32 ? std::max(megabytes, 40) : megabytes),
      format_(format),
      label_(label) {
  if (!medium_.empty()) {
    fs::create_directories(medium_);
    must_run("mount -t tmpfs -o size=" + std::to_string(medium_megabytes) + "m tmpfs " +
             shell_word(medium_));
  }
  write_file(image_, "");
  fs::resize_file(image_, std::uintmax_t{1} * megabytes_ << 20);
  const char* const make[] = {"mkfs.ext4 -q -m 0 -L ", "mkfs.exfat -L ", "mkfs.vfat -F 32 -n "};
  must_run(make[static_cast<int>(format)] + shell_word(label) + " " + shell_word(image_) +
           " >/dev/null");
}

LoopCard::~LoopCard() {
  if (mounted_) pull();
  if (!medium_.empty()) umount2(medium_.c_str(), MNT_DETACH);
}

void LoopCard::mount_at(const fs::path& mount_point, bool read_only) const {
  fs::create_directories(mount_point);
  std::string options = read_only ? " -o ro " : " -o rw ";
  if (format_ == Format::Ext4)
    return must_run("mount -o loop" + options + shell_word(image_) + " " + shell_word(mount_point));
  // fusefat writes only with "rw+", and tells of the file system on stderr. As a block device, so
  // that the mount names the device, and so that umount waits until fusefat is done with it.
  std::string program = "mount.exfat-fuse";
  if (format_ == Format::Fat32) {
    program = "fusefat";
    options = read_only ? " -o ro,blkdev,fsname=$device " : " -o rw+,blkdev,fsname=$device ";
  }
  const std::string quiet = format_ == Format::Fat32 ? " >/dev/null 2>&1" : " >/dev/null";
  // A loop device that is detached while in use goes away with its mount.
  must_run("device=$(losetup --find --show " + shell_word(image_) + ") && " + program + options +
           "$device " + shell_word(mount_point) + quiet +
           "; status=$?; losetup -d $device; exit $status");
}

void LoopCard::mount(bool read_only) {
  mount_at(mount_point_, read_only);
  mounted_ = true;
}

bool LoopCard::unmount() {
  mounted_ = umount(mount_point_.c_str()) != 0;
  EXPECT_FALSE(mounted_) << "the card is busy";
  return !mounted_;
}

bool LoopCard::is_mounted() const {
  struct stat card {};
  struct stat above {};
  return stat(mount_point_.c_str(), &card) == 0 &&
         stat(mount_point_.parent_path().c_str(), &above) == 0 && card.st_dev != above.st_dev;
}

void LoopCard::pull() {
  mounted_ = umount2(mount_point_.c_str(), MNT_DETACH) != 0;
}

void LoopCard::write_while_away(const Files& files) {
  // In a namespace of its own, so that the library does not see it.
  std::thread([&] {
    ASSERT_EQ(unshare(CLONE_NEWNS), 0);
    const fs::path elsewhere = mount_point_.string() + ".phone";
    mount_at(elsewhere, false);
    write_files(elsewhere, files);
    EXPECT_EQ(umount(elsewhere.c_str()), 0);
  }).join();
}

void LoopCard::mend_medium() {
  must_run("mount -o remount,size=" + std::to_string(2 * megabytes_) + "m " + shell_word(medium_));
  // Each answers 1 when it has mended something.
  const char* const mend[] = {"e2fsck -fy ", "fsck.exfat -y ", "fsck.vfat -a "};
  run(std::string("PATH=$PATH:/sbin:/usr/sbin; ") + mend[static_cast<int>(format_)] +
      shell_word(image_) + " >/dev/null 2>&1");
}

void LoopCard::pose_as_usb_disk(const std::string& vendor) const {
  struct stat status {};
  ASSERT_EQ(stat(mount_point_.c_str(), &status), 0);
  const fs::path controller = mount_point_.string() + ".sys/devices/pci0";
  const fs::path disk = controller / "usb1/1-1/host0/0:0:0:0";
  write_file(controller / "vendor", "0x8086\n");
  write_file(disk / "vendor", vendor + "\n");
  fs::create_directories(disk / "block/sdz/sdz1");
  fs::create_symlink("../../../../bus/usb", controller / "usb1/1-1/subsystem");
  fs::create_symlink(disk / "block/sdz/sdz1", "/sys/dev/block/" +
                                                  std::to_string(major(status.st_dev)) + ":" +
                                                  std::to_string(minor(status.st_dev)));
}

std::string LoopCard::listed_label() const {
  if (format_ != Format::Fat32) return "";
  // As a short name: 8 characters, a dot and 3 more, without the blanks.
  std::string name = label_.substr(0, 8);
  std::string extension = label_.size() > 8 ? label_.substr(8, 3) : "";
  std::erase(name, ' ');
  std::erase(extension, ' ');
  return extension.empty() ? name : name + "." + extension;
}

}  // namespace support
