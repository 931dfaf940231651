/*
 * Defines the shared cancel flag and the traced call that raises it.
 */
#include "frame/cancel_flag.h"

#include "frame/trace.h"

namespace Halvane {

constinit CancelFlag cancel_flag;

void CancelFlag::set() {
  const TraceFn trace("Halvane::CancelFlag::set");
  cancelled_ = true;
}

}  // namespace Halvane
