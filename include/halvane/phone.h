#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "halvane/export.h"
#include "halvane/mutex.h"

namespace Halvane {

class PhoneDrive;

/// The feature phones of the TRL platform, and Tandrel's four classes of smartphone.
enum DeviceType : int {
  DEVICE_UNKNOWN = 0,
  DEVICE_TRL = 1,
  DEVICE_SMARTPHONE_1 = 2,
  DEVICE_SMARTPHONE_2 = 3,
  DEVICE_SMARTPHONE_3 = 4,
  DEVICE_SMARTPHONE_4 = 5,
};

/// A phone that the library has seen. The library owns it until finalize; a phone that leaves is
/// only marked offline. Any thread may call. Texts are handed out as copies because a device
/// thread sets them again whenever the phone returns.
class HALVANE_API Phone {
 public:
  Phone();
  virtual ~Phone();
  /// Copies the id, the four names and the drive list.
  const Phone& operator=(const Phone& other);

  unsigned id() const { return id_; }
  bool is_online() const { return online_; }
  std::wstring serial_number() const;
  std::wstring friendly_name() const;
  std::wstring model_name() const;
  std::wstring manufacturer() const;
  std::wstring imsi() const;
  std::wstring iccid() const;
  DeviceType device_type() const { return device_type_; }
  bool is_trl() const { return device_type_ == DEVICE_TRL; }
  std::uint32_t device_generation() const { return device_generation_; }
  bool can_install_sis() const;
  bool can_list_applications() const { return can_list_applications_; }
  /// The phone's clock in milliseconds since 1970, less twelve hours.
  std::uint64_t phone_time();

  /// Every drive that the phone ever had; a lost one is offline.
  std::vector<PhoneDrive*> drives() const;
  /// Its maps drives that are online; 0 while the phone is offline.
  int count_online_drives() const;
  /// Its maps drives, online or not; 0 while the phone is offline.
  int count_valid_drives() const;

  void set_serial_number(const std::wstring& serial_number);
  void set_friendly_name(const std::wstring& friendly_name);
  void set_model_name(const std::wstring& model_name);
  void set_manufacturer(const std::wstring& manufacturer);
  void set_imsi(const std::wstring& imsi);
  void set_iccid(const std::wstring& iccid);
  void set_device_type(DeviceType type) { device_type_ = type; }
  void set_device_generation(std::uint32_t generation) { device_generation_ = generation; }
  void set_can_install_sis(bool can) { can_install_sis_ = can; }
  void set_can_list_applications(bool can) { can_list_applications_ = can; }

  int add_phone_drive(PhoneDrive* drive);
  /// RC_OK when the phone lists the drive, else RC_FAILED. The drive stays listed.
  int remove_phone_drive(PhoneDrive* drive);

 protected:
  friend class PhoneManager;

  void set_online(bool online) { online_ = online; }

 private:
  static unsigned CreateID();
  std::wstring read(const std::wstring& field) const;
  void write(std::wstring& field, const std::wstring& value);

  static Mutex mutex_;  // Guards next_id_.
  static unsigned next_id_;

  std::atomic<unsigned> id_;
  std::atomic<bool> online_{false};
  std::atomic<DeviceType> device_type_{DEVICE_UNKNOWN};
  std::atomic<std::uint32_t> device_generation_{0};
  std::atomic<bool> can_install_sis_{false};
  std::atomic<bool> can_list_applications_{false};

  mutable Mutex lock_;  // Guards everything below.
  std::wstring serial_number_;
  std::wstring friendly_name_;
  std::wstring model_name_;
  std::wstring manufacturer_;
  std::wstring imsi_;
  std::wstring iccid_;
  std::vector<PhoneDrive*> drives_;
};

}  // namespace Halvane
