#pragma once

#include <condition_variable>
#include <mutex>

#include "devices/connectivity/tandrel_api.h"

namespace Halvane {

/// Keeps the registry current with the phones that Tandrel reports from its threads.
class LynkDevDeviceNotify final : public tandrel::ILynkDevDeviceNotify {
 public:
  /// Notifications are acted on only between these two calls.
  void open();
  /// Returns when no notification runs any more.
  void close();

  void OnDeviceListUpdated() override;
  void OnDeviceAdded(const wchar_t* serial_number, std::uint32_t status) override;
  void OnDeviceRemoved(const wchar_t* serial_number, std::uint32_t status) override;
  void OnDeviceUpdated(const wchar_t* serial_number, std::uint32_t status) override;

 private:
  template <typename Work>
  void handle(const char* name, const wchar_t* serial_number, Work work);

  std::mutex mutex_;  // Guards everything below.
  std::condition_variable idle_;
  bool open_ = false;
  int running_ = 0;
};

}  // namespace Halvane
