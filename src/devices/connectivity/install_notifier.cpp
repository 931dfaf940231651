#include "devices/connectivity/install_notifier.h"

#include "devices/connectivity/tandrel_calls.h"
#include "frame/cancel_flag.h"
#include "frame/message_queue.h"
#include "frame/trace.h"
#include "platform/clock.h"

namespace Halvane {

InstallNotifier::InstallNotifier(tandrel::FsHandle handle, std::int64_t timeout_seconds)
    : handle_(handle), timeout_seconds_(timeout_seconds), start_time_(platform_get_time()) {}

void InstallNotifier::cancel(const char* caller) const {
  const tandrel::Code code = LYNACancel(handle_);
  Tracer::TraceInfo("%s LYNACancel() returned with 0x%X", caller, code);
}

tandrel::Code InstallNotifier::OnFSOperationState(std::uint32_t function, std::uint32_t state,
                                                  std::uint32_t transferred_bytes,
                                                  std::uint32_t all_bytes) {
  constexpr char kName[] = "Halvane::InstallNotifier::OnFSOperationState";
  Tracer::TraceDebug(
      "ILynkFileNotify::OnFSOperationState( ): dwFSFunction=0x%X, dwState=%d, "
      "dwTransferredBytes=%d, dwAllBytes=%d",
      function, state, transferred_bytes, all_bytes);
  if (state == tandrel::kUserActionNeeded) {
    MessageQueue::OnInstallUserActionNeeded();
  } else if (function == tandrel::kInstallFunction) {
    MessageQueue::OnInstallProgress(ITEM_PROGRESS, RC_OK, transferred_bytes, all_bytes, state);
  }

  const std::int64_t elapsed = platform_get_time() - start_time_;
  if (cancel_flag.is_set()) {
    Tracer::TraceInfo("%s installation was canceled by user", kName);
  } else if (elapsed > timeout_seconds_) {
    timed_out_ = true;
    Tracer::TraceInfo("%s installation has timed out after %d seconds", kName, elapsed);
  } else {
    return tandrel::kOk;
  }
  cancel(kName);
  return tandrel::kCancelled;
}

tandrel::Code InstallNotifier::OnFSConnectionLost(std::uint32_t reason) {
  Tracer::TraceDebug("InstallNotifier::OnFSConnectionLost( 0x%X )", reason);
  return tandrel::kOk;
}

}  // namespace Halvane
