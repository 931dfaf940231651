#pragma once

#include <signal.h>

#include <cstdint>

namespace Halvane::platform {

/// The number by which the system's tools know the calling thread.
std::int32_t thread_id();

/// While it lives, writing to a closed connection fails on this thread instead of killing the
/// process. The host's own signal handling is left as it is.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard();
  ~BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  sigset_t broken_pipe_{};
  bool was_blocked_;
};

}  // namespace Halvane::platform
