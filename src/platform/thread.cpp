#include "platform/thread.h"

#include <unistd.h>

#include <cerrno>

namespace Halvane::platform {

std::int32_t thread_id() {
  return gettid();
}

BrokenPipeGuard::BrokenPipeGuard() {
  sigemptyset(&broken_pipe_);
  sigaddset(&broken_pipe_, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &broken_pipe_, &before);
  was_blocked_ = sigismember(&before, SIGPIPE) == 1;
}

BrokenPipeGuard::~BrokenPipeGuard() {
  if (was_blocked_) return;
  // A signal raised meanwhile is still pending; take it before it can be delivered.
  const timespec at_once{};
  TEMP_FAILURE_RETRY(sigtimedwait(&broken_pipe_, nullptr, &at_once));
  pthread_sigmask(SIG_UNBLOCK, &broken_pipe_, nullptr);
}

}  // namespace Halvane::platform
