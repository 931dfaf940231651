/*
 * Answers the USB manager's questions about a mount point by asking the platform layer, converting
 * between the wide strings used here and the UTF-8 used there.
 */
#include "devices/usb/volume_identity.h"

#include <chrono>
#include <thread>

#include "frame/text.h"
#include "frame/trace.h"
#include "platform/utf8.h"
#include "platform/volumes.h"

namespace Halvane {
namespace {

constexpr std::chrono::milliseconds kSettleTime{1000};

}  // namespace

bool IsUsbDrive(const std::wstring& root) {
  const auto descriptor = platform::storage_descriptor(platform::encode_utf8(root));
  return descriptor && descriptor->on_usb;
}

bool IsVexal(const platform::StorageDescriptor& descriptor) {
  const TraceFn trace("Halvane::IsVexal");
  if (!descriptor.vendor_id) {
    Tracer::TraceInfo("unable to get vendor id");
    return false;
  }
  Tracer::TraceInfo("vendor id: '%s'", *descriptor.vendor_id);
  // Lowered first and compared as a prefix, so "VEXAL Ltd" passes as well as "vexal".
  return to_lower(*descriptor.vendor_id).starts_with("vexal");
}

bool IsVexalDrive(const std::wstring& root) {
  const TraceFn trace("Halvane::IsVexalDrive");
  const auto descriptor = platform::storage_descriptor(platform::encode_utf8(root));
  // The order matters: an empty descriptor must stop the test before it is dereferenced.
  const bool is_vexal = descriptor && descriptor->on_usb && IsVexal(*descriptor);
  Tracer::TraceInfo("drive %c: is vexal device: %s", root, yes_or_no(is_vexal));
  return is_vexal;
}

bool get_volume_label(const std::wstring& root, std::wstring& label) {
  // Blocks the calling thread, which is why it belongs on the USB handler thread.
  std::this_thread::sleep_for(kSettleTime);
  const auto found = platform::volume_label(platform::encode_utf8(root));
  // `label` is left as it was when the read fails.
  if (found) label = platform::decode_utf8(*found);
  return found.has_value();
}

}  // namespace Halvane
