#pragma once

#include <cstdint>

#include "halvane/message.h"

namespace Halvane {

/// A byte count of a progress message and the percentage that goes with it.
struct Progress {
  /// For work under way: at most 100 percent, and 50 when the total is not known.
  static Progress running(std::uint64_t bytes, std::uint64_t total);
  /// For finished work: above 100 percent when there was more than announced, and 100 when nothing
  /// was.
  static Progress finished(std::uint64_t bytes, std::uint64_t total);

  std::uint64_t bytes = 0;
  double percent = 0;
};

/// The way from the library's threads to the host. Any thread may call; nothing here throws.
class MessageQueue {
 public:
  // Both answer RC_FAILED once the library is being unloaded.
  [[nodiscard]] static int push(const Message& message) noexcept;
  /// A time-out of 0 waits without limit. After a time-out `message` is MSG_NOTHING.
  [[nodiscard]] static int pop(Message& message, std::int32_t timeout_ms) noexcept;

  /// For finalize, before it stops the devices and frees the phones and drives: drops the queued
  /// messages that name one, and any that is posted until open_to_devices. The others stay, and
  /// each of them still reaches a reader: the counts of the dropped ones are left for pop to pass
  /// over, so that a reader that waits meanwhile loses none.
  static void close_to_devices() noexcept;
  static void open_to_devices() noexcept;

  static void OnPhoneFound(Phone* phone);
  static void OnPhoneLost(Phone* phone);
  static void OnDriveFound(PhoneDrive* drive);
  static void OnDriveLost(PhoneDrive* drive);
  static void OnQueryingServer(PhoneDrive* drive);
  static void OnDownloadProgress(ProgressType type, int result, unsigned id, Progress first,
                                 Progress second);
  static void OnUnzipProgress(ProgressType type, int result, unsigned id, Progress first,
                              Progress second);
  static void OnDeleteProgress(ProgressType type, int result, Progress progress);
  static void OnInstallProgress(ProgressType type, int result, std::uint64_t first_count,
                                std::uint64_t second_count, double percent);
  static void OnInstallUserActionNeeded();

 private:
  /// `about_device` for a message that names a phone or drive.
  static void add_message(const Message& message, bool about_device = false);
  static void add_progress(MessageType message_type, ProgressType type, int result, unsigned id,
                           Progress first, Progress second);
};

}  // namespace Halvane
