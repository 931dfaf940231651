#pragma once

#include <semaphore.h>

#include <chrono>
#include <memory>
#include <optional>

namespace Halvane::platform {

class SharedMemory;

/// A counting semaphore, of this process or of all this user's.
class CountingSemaphore {
 public:
  /// A `name` shares it among this user's processes. Throws std::system_error.
  CountingSemaphore(int initial_count, int maximum_count, const wchar_t* name);
  ~CountingSemaphore();

  void release();
  /// False after the time-out; without one it waits for ever.
  bool acquire(std::optional<std::chrono::milliseconds> timeout);

 private:
  int maximum_count_;
  std::unique_ptr<SharedMemory> shared_;
  sem_t own_{};
  sem_t* semaphore_ = &own_;
};

}  // namespace Halvane::platform
