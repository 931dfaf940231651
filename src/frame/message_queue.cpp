#include "frame/message_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>

#include "frame/trace.h"
#include "halvane/semaphore.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

constexpr std::int32_t kMaxMessages = 0x0FFFFFFF;

struct Entry {
  Message message;
  // For the log. It is made when the message is queued, because its phone or drive may have been
  // freed by the time it is taken.
  std::wstring description;
  bool about_device = false;
};

struct Queue {
  Semaphore waiting{0, kMaxMessages};
  Mutex mutex;  // Guards entries and closed_to_devices.
  std::deque<Entry> entries;
  bool closed_to_devices = false;
};

// A host may exit while one of its threads is in get_message. So the queue is closed first, and
// freed only when nobody is using it.
std::atomic<Queue*> open_queue{nullptr};
std::atomic<int> queue_users{0};

struct QueueOwner {
  QueueOwner() { open_queue = queue; }
  ~QueueOwner() {
    open_queue = nullptr;
    if (queue_users == 0) delete queue;
  }

  Queue* const queue = new Queue;  // A leak checker still finds it here when it was not freed.
};
HALVANE_PROCESS_WIDE const QueueOwner queue_owner;

template <typename Use>
int use_queue(const char* exception_text, Use use) noexcept {
  int result = RC_FAILED;
  ++queue_users;
  try {
    if (Queue* queue = open_queue) result = use(*queue);
  } catch (...) {
    Tracer::TraceError("%s", exception_text);
  }
  --queue_users;
  return result;
}

double percent_of(std::uint64_t bytes, std::uint64_t total) {
  return static_cast<double>(bytes) * 100.0 / static_cast<double>(total);
}

std::wstring describe(const Message& message, Tracer::TraceLevel level) {
  std::wstring text;
  if (Tracer::is_enabled(level)) message.Dump(text);
  return text;
}

}  // namespace

Progress Progress::running(std::uint64_t bytes, std::uint64_t total) {
  return {bytes, total == 0 ? 50.0 : std::min(100.0, percent_of(bytes, total))};
}

Progress Progress::finished(std::uint64_t bytes, std::uint64_t total) {
  return {bytes, total == 0 ? 100.0 : percent_of(bytes, total)};
}

namespace {

/// What is left of a time-out that began at `start`.
std::uint32_t time_left(std::uint32_t timeout_ms, std::chrono::steady_clock::time_point start) {
  if (timeout_ms == Semaphore::WAIT_FOREVER) return timeout_ms;
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  return passed >= timeout_ms ? 0 : timeout_ms - static_cast<std::uint32_t>(passed);
}

/// MessageQueue::push, which a message about a device may find closed.
int push_entry(Entry entry) noexcept {
  return use_queue("exception in MessageQueue::push", [&](Queue& queue) {
    Tracer::TraceDebug("MessageQueue::push(%s)", entry.description);
    {
      const Mutex::ScopedLock lock(&queue.mutex);
      if (entry.about_device && queue.closed_to_devices) {
        Tracer::TraceDebug("MessageQueue::push: dropped while the devices stop");
        return RC_OK;
      }
      queue.entries.push_back(std::move(entry));
    }
    queue.waiting.release();
    return RC_OK;
  });
}

}  // namespace

int MessageQueue::push(const Message& message) noexcept {
  return push_entry({message, describe(message, Tracer::LEVEL_DEBUG)});
}

int MessageQueue::pop(Message& message, std::int32_t timeout_ms) noexcept {
  const auto timeout =
      timeout_ms == 0 ? Semaphore::WAIT_FOREVER : static_cast<std::uint32_t>(timeout_ms);
  return use_queue("MessageQueue::pop() exception", [&](Queue& queue) {
    Tracer::TraceDebug("MessageQueue::pop()...");
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      switch (queue.waiting.wait(time_left(timeout, start))) {
        case Semaphore::SIGNALLED: {
          const Mutex::ScopedLock lock(&queue.mutex);
          // The count of a message that close_to_devices has dropped: it leaves the counts where
          // they are, so that they never fall below the number of messages.
          if (queue.entries.empty()) continue;
          message = queue.entries.front().message;
          Tracer::TraceDebug("MessageQueue::pop(%s)", queue.entries.front().description);
          queue.entries.pop_front();
          return RC_OK;
        }
        case Semaphore::TIMED_OUT:
          message = Message(MSG_NOTHING);
          Tracer::TraceInfo("MessageQueue::pop(%s) time out",
                            describe(message, Tracer::LEVEL_INFO));
          return RC_OK;
        default:
          Tracer::TraceError("MessageQueue::pop() undefined state");
          return RC_FAILED;
      }
    }
  });
}

void MessageQueue::close_to_devices() noexcept {
  static_cast<void>(use_queue("exception in MessageQueue::close_to_devices", [](Queue& queue) {
    std::size_t dropped = 0;
    {
      const Mutex::ScopedLock lock(&queue.mutex);
      queue.closed_to_devices = true;
      dropped = std::erase_if(queue.entries, [](const Entry& entry) { return entry.about_device; });
    }
    // Their counts stay, and pop passes over them. Taking them back here could take the count of
    // a message posted meanwhile, when a reader has already used up that of a dropped one.
    Tracer::TraceDebug("MessageQueue::close_to_devices: %d messages dropped", dropped);
    return RC_OK;
  }));
}

void MessageQueue::open_to_devices() noexcept {
  static_cast<void>(use_queue("exception in MessageQueue::open_to_devices", [](Queue& queue) {
    const Mutex::ScopedLock lock(&queue.mutex);
    queue.closed_to_devices = false;
    return RC_OK;
  }));
}

void MessageQueue::add_message(const Message& message, bool about_device) {
  Tracer::TraceDebug("MessageQueue::add_message %s", message.ToString());
  static_cast<void>(push_entry({message, describe(message, Tracer::LEVEL_DEBUG), about_device}));
}

void MessageQueue::add_progress(MessageType message_type, ProgressType type, int result,
                                unsigned id, Progress first, Progress second) {
  add_message(Message(message_type, type, result, id, static_cast<std::int64_t>(first.bytes),
                      first.percent, static_cast<std::int64_t>(second.bytes), second.percent));
}

void MessageQueue::OnPhoneFound(Phone* phone) {
  add_message(Message(MSG_PHONE_FOUND, phone), phone != nullptr);
}

void MessageQueue::OnPhoneLost(Phone* phone) {
  add_message(Message(MSG_PHONE_LOST, phone), phone != nullptr);
}

void MessageQueue::OnDriveFound(PhoneDrive* drive) {
  add_message(Message(MSG_DRIVE_FOUND, drive), drive != nullptr);
}

void MessageQueue::OnDriveLost(PhoneDrive* drive) {
  add_message(Message(MSG_DRIVE_LOST, drive), drive != nullptr);
}

void MessageQueue::OnQueryingServer(PhoneDrive* drive) {
  add_message(Message(MSG_QUERYING_SERVER, drive), drive != nullptr);
}

void MessageQueue::OnDownloadProgress(ProgressType type, int result, unsigned id, Progress first,
                                      Progress second) {
  Tracer::TraceDebug("MessageQueue::OnDownloadProgress %g%%", first.percent);
  add_progress(MSG_DOWNLOAD_PROGRESS, type, result, id, first, second);
}

void MessageQueue::OnUnzipProgress(ProgressType type, int result, unsigned id, Progress first,
                                   Progress second) {
  Tracer::TraceDebug("MessageQueue::OnUnzipProgress %g%%", first.percent);
  add_progress(MSG_UNZIP_PROGRESS, type, result, id, first, second);
}

void MessageQueue::OnDeleteProgress(ProgressType type, int result, Progress progress) {
  Tracer::TraceDebug("MessageQueue::OnDeleteProgress %g%%", progress.percent);
  add_progress(MSG_DELETE_PROGRESS, type, result, 0, progress, {});
}

void MessageQueue::OnInstallProgress(ProgressType type, int result, std::uint64_t first_count,
                                     std::uint64_t second_count, double percent) {
  Tracer::TraceDebug("MessageQueue::OnInstallProgress %g%%", percent);
  add_progress(MSG_INSTALL_PROGRESS, type, result, 0, {first_count, percent}, {second_count});
}

void MessageQueue::OnInstallUserActionNeeded() {
  add_message(Message(MSG_INSTALL_USER_ACTION_NEEDED));
}

}  // namespace Halvane
