#pragma once

#include "halvane/mutex.h"
#include "halvane/tracer.h"

namespace Halvane {

/// Holds a drive's catalog mutex, and shows in the log for how long.
class CatalogLock {
 public:
  explicit CatalogLock(Mutex& catalog_mutex) : lock_(&catalog_mutex) {}

 private:
  Mutex::ScopedLock lock_;
  TraceFn trace_{"m_mutex_catalog"};
};

}  // namespace Halvane
