#include "platform/clock.h"

#include <chrono>

namespace Halvane {

std::int64_t platform_get_time() {
  return std::time(nullptr);
}

platform::LocalTime platform::local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalTime time{.calendar = {}, .milliseconds = static_cast<int>(now.tv_nsec / 1'000'000)};
  localtime_r(&now.tv_sec, &time.calendar);
  return time;
}

std::uint32_t platform::tick_count() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::floor<std::chrono::milliseconds>(now).count());
}

}  // namespace Halvane
