#include "content/packages/maps_app_package.h"

#include <memory>
#include <new>

#include "frame/exceptions.h"
#include "frame/trace.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

HALVANE_PROCESS_WIDE Mutex mapsapp_mutex;  // Guards the making and deleting of mapsapp_package.
HALVANE_PROCESS_WIDE std::unique_ptr<MapsAppPackage> mapsapp_package;

}  // namespace

MapsAppPackage& MapsAppPackage::instance() {
  const Mutex::ScopedLock lock(&mapsapp_mutex);
  try {
    if (!mapsapp_package) mapsapp_package = std::make_unique<MapsAppPackage>();
  } catch (const std::bad_alloc&) {
    throw MemoryException();
  }
  return *mapsapp_package;
}

void MapsAppPackage::release() {
  const Mutex::ScopedLock lock(&mapsapp_mutex);
  mapsapp_package.reset();
}

const PackageData* MapsAppPackage::loaded_installers() {
  const MapsAppPackage& package = instance();
  if (package.is_loaded()) return &package.records();
  Tracer::TraceError("package touchfw not yet loaded");
  return nullptr;
}

int MapsAppPackage::load(const std::wstring& language) {
  const TraceFn trace("Halvane::MapsAppPackage::load");
  if (language != this->language()) {
    clear();
    set_language(language);
  }
  if (is_loaded()) return RC_OK;
  const int result = ServerBasePackage::load();
  Tracer::TraceDebug("GetPackage touchfw returned with %d", result);
  return result;
}

}  // namespace Halvane
