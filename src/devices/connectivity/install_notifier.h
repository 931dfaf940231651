#pragma once

#include <atomic>
#include <cstdint>

#include "devices/connectivity/tandrel_api.h"

namespace Halvane {

/// Passes an install's progress on to the host, and stops the install after a cancel or the
/// time-out. It can do so only when Tandrel reports.
class InstallNotifier final : public tandrel::ILynkFileNotify {
 public:
  InstallNotifier(tandrel::FsHandle handle, std::int64_t timeout_seconds);

  /// Seconds since 1970.
  void set_start_time(std::int64_t time) { start_time_ = time; }
  bool timed_out() const { return timed_out_; }
  /// Tells Tandrel to stop the install; `caller` is for the log.
  void cancel(const char* caller) const;

  tandrel::Code OnFSOperationState(std::uint32_t function, std::uint32_t state,
                                   std::uint32_t transferred_bytes,
                                   std::uint32_t all_bytes) override;
  tandrel::Code OnFSConnectionLost(std::uint32_t reason) override;

 private:
  const tandrel::FsHandle handle_;
  const std::int64_t timeout_seconds_;
  std::atomic<std::int64_t> start_time_;
  std::atomic<bool> timed_out_{false};
};

}  // namespace Halvane
