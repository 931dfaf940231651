#include "frame/message_queue.h"

#include <algorithm>

#include "frame/trace.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

HALVANE_PROCESS_WIDE MessageQueue host_queue;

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

MessageQueue& MessageQueue::instance() {
  return host_queue;
}

int MessageQueue::push(const Message& message) noexcept {
  try {
    Entry entry{message, describe(message, Tracer::LEVEL_DEBUG)};
    Tracer::TraceDebug("MessageQueue::push(%s)", entry.description);
    {
      const Mutex::ScopedLock lock(&mutex_);
      entries_.push_back(std::move(entry));
    }
    waiting_.release();
    return RC_OK;
  } catch (...) {
    Tracer::TraceError("exception in MessageQueue::push");
    return RC_FAILED;
  }
}

int MessageQueue::pop(Message& message, std::int32_t timeout_ms) noexcept {
  try {
    Tracer::TraceDebug("MessageQueue::pop()...");
    switch (waiting_.wait(timeout_ms == 0 ? Semaphore::WAIT_FOREVER
                                          : static_cast<std::uint32_t>(timeout_ms))) {
      case Semaphore::SIGNALLED: {
        const Mutex::ScopedLock lock(&mutex_);
        message = entries_.front().message;
        Tracer::TraceDebug("MessageQueue::pop(%s)", entries_.front().description);
        entries_.pop_front();
        return RC_OK;
      }
      case Semaphore::TIMED_OUT:
        message = Message(MSG_NOTHING);
        Tracer::TraceInfo("MessageQueue::pop(%s) time out", describe(message, Tracer::LEVEL_INFO));
        return RC_OK;
      default:
        Tracer::TraceError("MessageQueue::pop() undefined state");
        return RC_FAILED;
    }
  } catch (...) {
    Tracer::TraceError("MessageQueue::pop() exception");
    return RC_FAILED;
  }
}

void MessageQueue::add_message(const Message& message) {
  Tracer::TraceDebug("MessageQueue::add_message %s", message.ToString());
  static_cast<void>(host_queue.push(message));
}

void MessageQueue::add_progress(MessageType message_type, ProgressType type, int result,
                                unsigned id, Progress first, Progress second) {
  add_message(Message(message_type, type, result, id, static_cast<std::int64_t>(first.bytes),
                      first.percent, static_cast<std::int64_t>(second.bytes), second.percent));
}

void MessageQueue::OnPhoneFound(Phone* phone) {
  add_message(Message(MSG_PHONE_FOUND, phone));
}

void MessageQueue::OnPhoneLost(Phone* phone) {
  add_message(Message(MSG_PHONE_LOST, phone));
}

void MessageQueue::OnDriveFound(PhoneDrive* drive) {
  add_message(Message(MSG_DRIVE_FOUND, drive));
}

void MessageQueue::OnDriveLost(PhoneDrive* drive) {
  add_message(Message(MSG_DRIVE_LOST, drive));
}

void MessageQueue::OnQueryingServer(PhoneDrive* drive) {
  add_message(Message(MSG_QUERYING_SERVER, drive));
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
