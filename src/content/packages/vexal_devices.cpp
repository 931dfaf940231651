#include "content/packages/vexal_devices.h"

#include <optional>

#include "frame/text.h"
#include "frame/trace.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

HALVANE_PROCESS_WIDE Mutex device_list_mutex;  // Guards the making of device_list.
HALVANE_PROCESS_WIDE std::optional<VexalDevices> device_list;

}  // namespace

const VexalDevices& VexalDevices::instance() {
  const Mutex::ScopedLock lock(&device_list_mutex);
  return device_list ? *device_list : device_list.emplace();
}

VexalDevices::VexalDevices() : GridhavenPackage({L"mclients"}) {
  if (const int result = load(); result != RC_OK) {
    Tracer::TraceError("download of package '%s' failed (%d).", name(), result);
  }
}

int VexalDevices::load() {
  const int result = ServerBasePackage::load();
  for (const ServerRecord& record : records().records) parse_properties(record);
  return result;
}

void VexalDevices::parse_properties(const ServerRecord& record) {
  const std::wstring os = record.get_attribute(L"os");
  const auto generation = parse_number<std::uint32_t>(os);
  if (!generation) {
    Tracer::TraceError("unknown property 'os': %s; valid values:310...599", os);
    return;
  }
  const std::wstring given_kind = record.get_attribute(L"mapsversion");
  const std::wstring kind = to_lower(given_kind);
  if (kind != L"cl" && kind != L"up") {
    Tracer::TraceError("unknown property 'mapsversion': %s; valid values:'cl', 'up'", given_kind);
    return;
  }
  models_[to_lower(record.url)] = {.generation = *generation, .clean_install = kind == L"cl"};
}

bool VexalDevices::get_generation(const std::wstring& model, DeviceProperties& properties) const {
  const auto found = models_.find(to_lower(model));
  if (found == models_.end()) return false;
  properties = found->second;
  return true;
}

}  // namespace Halvane
