#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "halvane/message.h"
#include "halvane/mutex.h"
#include "halvane/semaphore.h"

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
  /// The one queue that the host reads.
  static MessageQueue& instance();

  [[nodiscard]] int push(const Message& message) noexcept;
  /// A time-out of 0 waits without limit. After a time-out `message` is MSG_NOTHING.
  [[nodiscard]] int pop(Message& message, std::int32_t timeout_ms) noexcept;

  // These post to instance().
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
  struct Entry {
    Message message;
    // For the log. It is made when the message is queued, because its phone or drive may have been
    // freed by the time it is taken.
    std::wstring description;
  };

  static void add_message(const Message& message);
  static void add_progress(MessageType message_type, ProgressType type, int result, unsigned id,
                           Progress first, Progress second);

  static constexpr std::int32_t kMaxMessages = 0x0FFFFFFF;

  Semaphore waiting_{0, kMaxMessages};
  Mutex mutex_;  // Guards entries_.
  std::deque<Entry> entries_;
};

}  // namespace Halvane
