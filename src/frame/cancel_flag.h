#pragma once

#include <atomic>

#include "halvane/results.h"

namespace Halvane {

/// Stays set until it is reset. Any thread may call.
class CancelFlag {
 public:
  void set();
  void reset() { cancelled_ = false; }
  bool is_set() const { return cancelled_; }

 private:
  std::atomic<bool> cancelled_{false};
};

/// The flag with which the host stops the running operation.
extern constinit CancelFlag cancel_flag;

/// Whether a result ends a loop that goes on after other failures.
constexpr bool is_interruption(int result) {
  return result == RC_CANCELLED || result == RC_DRIVE_OFFLINE;
}

}  // namespace Halvane
