// Start, stop, settings and messages.

#include <optional>
#include <utility>

#include "api/operation.h"
#include "content/packages/maps_app_package.h"
#include "content/protocol/server_url.h"
#include "devices/device_startup.h"
#include "devices/phone_manager.h"
#include "frame/cancel_flag.h"
#include "frame/message_queue.h"
#include "halvane/service.h"
#include "http/http_client.h"
#include "http/proxy.h"
#include "platform/shared_library.h"

namespace Halvane {
namespace {

/// Set from initialize until the devices are stopped.
constinit std::optional<int> startup_result;

/// For a host that exits or unloads the library without finalize. The device threads must end while
/// Tandrel's statics still live, so this is registered each time after Tandrel has been loaded.
void stop_devices_at_exit() {
  if (std::exchange(startup_result, std::nullopt)) best_effort(platform_finalize);
}

/// The first of the library's load-time objects to be destroyed; see HALVANE_PROCESS_WIDE.
const struct FreeDevicesAtUnload {
  ~FreeDevicesAtUnload() {
    stop_tracing();
    PhoneManager::select_drive(nullptr);
    drop_pending_package();
    PhoneManager::FreeDeviceMap();
  }
} free_devices_at_unload;

}  // namespace

int initialize(InitializeFlags flags) {
  return exported("Halvane::initialize", [&] {
    PhoneManager::SetDriveFlags(flags);
    if (!startup_result) {
      // The cancel of the last finalize is not meant for this run.
      cancel_flag.reset();
      startup_result = exception_barrier(platform_initialize);
      platform::call_at_unload(stop_devices_at_exit);
    }
    if (startup_result == RC_OK) MessageQueue::OnDriveFound(nullptr);
    return *startup_result;
  });
}

int finalize() {
  Tracer::TraceInfo("finalizing HVAPI");
  cancel_operation();
  // A device that is still being announced must not be named to the host after it is freed.
  MessageQueue::close_to_devices();
  const int result = exception_barrier([] {
    PhoneManager::select_drive(nullptr);
    drop_pending_package();  // It reads its drive to the last.
    startup_result.reset();
    platform_finalize();
    PhoneManager::FreeDeviceMap();
    MapsAppPackage::release();
  });
  MessageQueue::open_to_devices();
  Tracer::TraceInfo("finalize HVAPI finished");
  best_effort(Tracer::finalize);
  return result;
}

int get_message(Message& message, std::int32_t timeout_ms) {
  Tracer::TraceDebug("get_message( ) called");
  return MessageQueue::pop(message, timeout_ms);
}

int post_quit_message() {
  return MessageQueue::push(Message(MSG_FINISH));
}

int cancel_operation() {
  const TraceFn trace("Halvane::cancel_operation");
  cancel_flag.set();
  return RC_OK;
}

int reset_cancel() {
  const TraceFn trace("Halvane::reset_cancel");
  cancel_flag.reset();
  return RC_OK;
}

void SetUserAgent(const char* user_agent) {
  if (user_agent != nullptr) best_effort([&] { set_user_agent(user_agent); });
}

int set_server_root(const std::wstring& domain) {
  if (domain.empty()) return RC_FAILED;
  Tracer::TraceInfo("setting server root to %s", domain);
  return exception_barrier([&] { set_content_domain(domain); });
}

int check_IE() {
  return exported("Halvane::check_IE", [] {
    const int result = check_ie();
    if (result != RC_OK) Tracer::TraceError("check_IE failed with error %d", result);
    return result;
  });
}

}  // namespace Halvane
