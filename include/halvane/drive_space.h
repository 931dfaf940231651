#pragma once

#include <cstdint>

namespace Halvane {

/// A figure that the drive could not tell has all bits set.
struct DriveSpace {
  int result = 0;
  std::uint64_t maps_bytes = 0;       ///< Used by maps; without map settings, by anything.
  std::uint64_t available_bytes = 0;  ///< Free space, capped by what is left of the quota.
  std::uint64_t total_bytes = 0;
};

}  // namespace Halvane
