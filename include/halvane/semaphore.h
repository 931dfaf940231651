#pragma once

#include <cstdint>
#include <memory>

#include "halvane/export.h"
#include "halvane/mutex.h"

namespace Halvane::platform {
class CountingSemaphore;
}

class HALVANE_API SemaphoreBase : public NonCopyable {
 public:
  /// The time-out that waits without limit.
  static constexpr std::uint32_t WAIT_FOREVER = 0xFFFFFFFF;

  // What wait() answers.
  static constexpr int NO_SEMAPHORE = 0;
  static constexpr int SIGNALLED = 1;
  static constexpr int TIMED_OUT = 2;

  virtual ~SemaphoreBase();
  virtual void release() = 0;
  virtual int wait(std::uint32_t timeout_ms) = 0;
};

/// A counting semaphore. Any thread may call.
class HALVANE_API Semaphore : public SemaphoreBase {
 public:
  /// With a `name` the count is shared among this user's processes. When the semaphore cannot be
  /// made (impossible counts, for one), release() does nothing and wait() answers NO_SEMAPHORE.
  Semaphore(std::int32_t initial_count, std::int32_t maximum_count, const wchar_t* name = nullptr);
  ~Semaphore() override;

  /// Raises the count by one unless it is at its maximum.
  void release() override;
  int wait(std::uint32_t timeout_ms) override;

 private:
  std::unique_ptr<Halvane::platform::CountingSemaphore> semaphore_;
};
