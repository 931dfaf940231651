#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/volumes.h"

namespace Halvane {

class PhoneDrive;

/// Turns the volumes that come and go into phones and drives of the registry.
///
/// The watcher thread only queues what the system announces; the handler thread does the slow part.
class UsbManager {
 public:
  // Only the thread that starts and stops the library calls these two.

  /// Returns when the USB volumes that are already mounted have been announced. When the system
  /// cannot be watched, nothing is, and the answer is still true.
  static bool start();
  /// Returns when both threads have ended. False when there was no manager, or they took too long.
  static bool stop();

  ~UsbManager();

 private:
  struct Event {
    enum Kind { Found, Lost } kind;
    std::wstring root;
    bool at_startup = false;
  };

  void start_();
  bool stop_();

  void watcher_thread();
  void AddCurrentlyAvailableDevices();
  void queue(Event event);

  void handler_thread();
  std::optional<Event> next_event();
  static void OnDriveFound(const std::wstring& root);
  static void OnDriveLost(const std::wstring& root);
  static PhoneDrive* find_drive_by_root(const std::wstring& root);

  std::optional<platform::VolumeMonitor> monitor_;
  std::optional<platform::StopSignal> stop_watcher_;
  std::thread watcher_;
  std::thread handler_;

  std::mutex mutex_;  // Guards everything below.
  std::condition_variable changed_;
  std::deque<Event> events_;
  int startup_count_ = 0;
  bool stopping_ = false;
};

}  // namespace Halvane
