#pragma once

#include <cstdint>
#include <ctime>

namespace Halvane {

/// Seconds since 1970-01-01 00:00 UTC.
std::int64_t platform_get_time();

namespace platform {

struct LocalTime {
  std::tm calendar;
  int milliseconds;
};

LocalTime local_time();

/// Milliseconds that only go forward, and wrap around.
std::uint32_t tick_count();

}  // namespace platform
}  // namespace Halvane
