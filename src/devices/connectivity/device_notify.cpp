#include "devices/connectivity/device_notify.h"

#include <algorithm>

#include "devices/connectivity/device_manager.h"
#include "devices/connectivity/qrv_file_system.h"
#include "devices/phone_manager.h"
#include "frame/trace.h"
#include "halvane/phone.h"

namespace Halvane {

using tandrel::DeviceStatus;

void LynkDevDeviceNotify::open() {
  const std::lock_guard lock(mutex_);
  open_ = true;
}

void LynkDevDeviceNotify::close() {
  std::unique_lock lock(mutex_);
  open_ = false;
  idle_.wait(lock, [this] { return running_ == 0; });
}

template <typename Work>
void LynkDevDeviceNotify::handle(const char* name, const wchar_t* serial_number, Work work) {
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return;
    ++running_;
  }
  try {
    const TraceFn trace(name);
    if (serial_number != nullptr) work();
  } catch (...) {
    // It must not unwind into Tandrel.
    Tracer::TraceError("exception in %s (%s)", name, serial_number);
  }
  const std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

void LynkDevDeviceNotify::OnDeviceListUpdated() {
  Tracer::TraceInfo("LynkDevDeviceNotify::OnDeviceListUpdated( ) called");
}

void LynkDevDeviceNotify::OnDeviceAdded(const wchar_t* serial_number, std::uint32_t status) {
  handle("Halvane::LynkDevDeviceNotify::OnDeviceAdded", serial_number, [&] {
    Tracer::TraceInfo("LynkDevDeviceNotify::OnDeviceAdded SN=%s status=0x%X", serial_number,
                      status);
    const TandrelModule::Claim claim(LynkDev);
    tandrel::DeviceRecord record{};
    if (claim.library() == nullptr ||
        LYNAGetDevice(get_device_manager_handle(), serial_number, &record) != tandrel::kOk) {
      return;
    }
    const ReleaseAtEnd free_record([&] { LYNAFreeDeviceStructure(1, &record); });
    QRVFileSystem::add_phone(record, DeviceStatus{status}.media());
  });
}

void LynkDevDeviceNotify::OnDeviceRemoved(const wchar_t* serial_number, std::uint32_t status) {
  handle("Halvane::LynkDevDeviceNotify::OnDeviceRemoved", serial_number, [&] {
    Tracer::TraceInfo("LynkDevDeviceNotify::OnDeviceRemoved SN=%s status=0x%X", serial_number,
                      status);
    std::vector<Phone*> phones;
    PhoneManager::GetPhones(phones);
    const auto phone =
        std::ranges::find(phones, std::wstring(serial_number), &Phone::serial_number);
    if (phone == phones.end()) return;
    for (PhoneDrive* drive : (*phone)->drives()) PhoneManager::OnDriveLost(drive);
    PhoneManager::OnPhoneLost(*phone);
  });
}

void LynkDevDeviceNotify::OnDeviceUpdated(const wchar_t* serial_number, std::uint32_t word) {
  handle("Halvane::LynkDevDeviceNotify::OnDeviceUpdated", serial_number, [&] {
    const DeviceStatus status{word};
    Tracer::TraceInfo(
        "LynkDevDeviceNotify::OnDeviceUpdated: SN:%s status:0x%X info:0x%X media:0x%X",
        serial_number, status.kind(), status.info(), status.media());
    const std::uint32_t change =
        status.kind() == DeviceStatus::kUpdated ? status.info() : status.kind();
    if (change == DeviceStatus::kAdded) OnDeviceAdded(serial_number, word);
    if (change == DeviceStatus::kRemoved) OnDeviceRemoved(serial_number, word);
  });
}

}  // namespace Halvane
