#include "halvane/phone.h"

#include <algorithm>

#include "devices/connectivity/device_manager.h"
#include "frame/trace.h"
#include "halvane/phone_drive.h"
#include "platform/process_wide.h"

namespace Halvane {

HALVANE_PROCESS_WIDE Mutex Phone::mutex_;
unsigned Phone::next_id_ = 0;

unsigned Phone::CreateID() {
  const Mutex::ScopedLock lock(&mutex_);
  return ++next_id_;
}

Phone::Phone() : id_(CreateID()) {
  const TraceFn trace("Halvane::Phone::Phone");
}

Phone::~Phone() {
  const TraceFn trace("Halvane::Phone::~Phone");
}

const Phone& Phone::operator=(const Phone& other) {
  // Field by field, so that the locks of two phones are never held together.
  id_ = other.id();
  set_serial_number(other.serial_number());
  set_friendly_name(other.friendly_name());
  set_model_name(other.model_name());
  set_manufacturer(other.manufacturer());
  std::vector<PhoneDrive*> drives = other.drives();
  const Mutex::ScopedLock lock(&lock_);
  drives_ = std::move(drives);
  return *this;
}

std::wstring Phone::read(const std::wstring& field) const {
  const Mutex::ScopedLock lock(&lock_);
  return field;
}

void Phone::write(std::wstring& field, const std::wstring& value) {
  const Mutex::ScopedLock lock(&lock_);
  field = value;
}

std::wstring Phone::serial_number() const {
  return read(serial_number_);
}

std::wstring Phone::friendly_name() const {
  return read(friendly_name_);
}

std::wstring Phone::model_name() const {
  return read(model_name_);
}

std::wstring Phone::manufacturer() const {
  return read(manufacturer_);
}

std::wstring Phone::imsi() const {
  return read(imsi_);
}

std::wstring Phone::iccid() const {
  return read(iccid_);
}

void Phone::set_serial_number(const std::wstring& serial_number) {
  write(serial_number_, serial_number);
}

void Phone::set_friendly_name(const std::wstring& friendly_name) {
  write(friendly_name_, friendly_name);
}

void Phone::set_model_name(const std::wstring& model_name) {
  write(model_name_, model_name);
}

void Phone::set_manufacturer(const std::wstring& manufacturer) {
  write(manufacturer_, manufacturer);
}

void Phone::set_imsi(const std::wstring& imsi) {
  write(imsi_, imsi);
}

void Phone::set_iccid(const std::wstring& iccid) {
  write(iccid_, iccid);
}

bool Phone::can_install_sis() const {
  const TraceFn trace("Halvane::Phone::can_install_sis");
  const bool can = can_install_sis_;
  Tracer::TraceInfo("Phone %s can install sis applications: %s", friendly_name(), yes_or_no(can));
  return can;
}

std::uint64_t Phone::phone_time() {
  return impl_get_phone_time(*this);
}

std::vector<PhoneDrive*> Phone::drives() const {
  const Mutex::ScopedLock lock(&lock_);
  return drives_;
}

int Phone::count_online_drives() const {
  const auto counts = [](const PhoneDrive* drive) {
    return drive->is_maps_drive() && drive->is_online();
  };
  return online_ ? static_cast<int>(std::ranges::count_if(drives(), counts)) : 0;
}

int Phone::count_valid_drives() const {
  return online_ ? static_cast<int>(std::ranges::count_if(drives(), &PhoneDrive::is_maps_drive))
                 : 0;
}

int Phone::add_phone_drive(PhoneDrive* drive) {
  const Mutex::ScopedLock lock(&lock_);
  drives_.push_back(drive);
  return RC_OK;
}

int Phone::remove_phone_drive(PhoneDrive* drive) {
  return std::ranges::count(drives(), drive) > 0 ? RC_OK : RC_FAILED;
}

}  // namespace Halvane
