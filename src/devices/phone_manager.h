#pragma once

#include <memory>
#include <string>
#include <vector>

#include "halvane/service.h"

namespace Halvane {

class FileSystem;

/// The registry of every phone and drive seen since the start. It owns them until FreeDeviceMap and
/// tells the host when they come and go. Any thread may call, but not with a catalog mutex held.
class PhoneManager {
 public:
  static void SetDriveFlags(InitializeFlags flags);
  /// Whether a drive of this memory type is a maps drive even without map settings.
  static bool accepts_memory_type(const std::wstring& memory_type);

  /// Revives the phone with these names or makes one, and announces it. Clears the cancel flag.
  static Phone* AddPhone(const std::wstring& friendly_name, const std::wstring& serial_number);
  /// Revives the phone's drive with this root or makes one, and announces it if it is a maps drive.
  /// Null when the drive cannot be made.
  static PhoneDrive* AddPhoneDrive(Phone* phone, std::unique_ptr<FileSystem> file_system,
                                   bool maker_device);

  static void OnDriveLost(PhoneDrive* drive);
  /// Leaves the phone's drives as they are.
  static void OnPhoneLost(Phone* phone);

  // Both append those that are online.
  static void GetPhones(std::vector<Phone*>& phones);
  static void GetPhoneDrives(std::vector<PhoneDrive*>& drives);
  static PhoneDrive* find_online_drive(unsigned id);

  /// Deletes every phone and drive without a message.
  static void FreeDeviceMap();

  /// The drive on which the host's operations work, or null. While there is one, running transfers
  /// stop when its drive check fails.
  static PhoneDrive* selected_drive();
  static void select_drive(PhoneDrive* drive);

 private:
  static PhoneDrive* create_drive(Phone& phone, std::unique_ptr<FileSystem> file_system);
  static void revive_drive(PhoneDrive& drive, FileSystem& fresh);
};

}  // namespace Halvane
