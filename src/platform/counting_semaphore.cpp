#include "platform/counting_semaphore.h"

#include <unistd.h>

#include <cerrno>

#include "platform/named_objects.h"

namespace Halvane::platform {

CountingSemaphore::CountingSemaphore(int initial_count, int maximum_count, const wchar_t* name)
    : maximum_count_(maximum_count) {
  if (initial_count < 0 || maximum_count <= 0 || initial_count > maximum_count) {
    throw std::system_error(make_error_code(std::errc::invalid_argument));
  }
  const auto count = static_cast<unsigned>(initial_count);
  if (name == nullptr) {
    sem_init(&own_, 0, count);
    return;
  }
  shared_ = std::make_unique<SharedMemory>(name, sizeof(sem_t), [count](void* memory) {
    sem_init(static_cast<sem_t*>(memory), 1, count);
  });
  semaphore_ = static_cast<sem_t*>(shared_->data());
}

CountingSemaphore::~CountingSemaphore() {
  if (!shared_) sem_destroy(&own_);
}

void CountingSemaphore::release() {
  int count = 0;
  if (sem_getvalue(semaphore_, &count) == 0 && count < maximum_count_) sem_post(semaphore_);
}

bool CountingSemaphore::acquire(std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return TEMP_FAILURE_RETRY(sem_wait(semaphore_)) == 0;
  const std::chrono::nanoseconds end =
      std::chrono::steady_clock::now().time_since_epoch() + *timeout;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(end);
  const timespec deadline{.tv_sec = seconds.count(), .tv_nsec = (end - seconds).count()};
  return TEMP_FAILURE_RETRY(sem_clockwait(semaphore_, CLOCK_MONOTONIC, &deadline)) == 0;
}

}  // namespace Halvane::platform
