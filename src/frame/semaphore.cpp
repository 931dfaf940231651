#include "halvane/semaphore.h"

#include <system_error>

#include "platform/counting_semaphore.h"

SemaphoreBase::~SemaphoreBase() = default;

Semaphore::Semaphore(std::int32_t initial_count, std::int32_t maximum_count, const wchar_t* name) {
  try {
    semaphore_ =
        std::make_unique<Halvane::platform::CountingSemaphore>(initial_count, maximum_count, name);
  } catch (const std::exception&) {
    // wait() reports it.
  }
}

Semaphore::~Semaphore() = default;

void Semaphore::release() {
  if (semaphore_) semaphore_->release();
}

int Semaphore::wait(std::uint32_t timeout_ms) {
  if (!semaphore_) return NO_SEMAPHORE;
  std::optional<std::chrono::milliseconds> timeout;
  if (timeout_ms != WAIT_FOREVER) timeout.emplace(timeout_ms);
  return semaphore_->acquire(timeout) ? SIGNALLED : TIMED_OUT;
}
