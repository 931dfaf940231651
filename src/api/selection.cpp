// Devices, the selected drive and its space.

#include "api/operation.h"
#include "content/card/map_settings.h"
#include "content/version/version_manager.h"
#include "devices/filesystem/file_system.h"
#include "devices/phone_manager.h"
#include "frame/cancel_flag.h"
#include "frame/message_queue.h"
#include "halvane/service.h"

namespace Halvane {
namespace {

int ask_server_about(PhoneDrive& drive) {
  VersionManager versions(drive);
  MessageQueue::OnQueryingServer(&drive);
  int result = versions.update_map_version(false);
  if (result == RC_OK && drive.file_system()->required_map_settings()->is_newer_client()) {
    result = drive.check_voice_version();
    // After a failure the card keeps its old files, and the next selection tries again.
    drive.UpdateSpeedcam();
  }
  return result;
}

DriveSpace space_of_selected_drive(const char* name, bool forced) {
  DriveSpace space;
  const auto measure = [&](PhoneDrive& drive) {
    const UsesUpCancel uses_up_cancel;
    space = drive.drive_space(forced);
    return space.result;
  };
  const int result = with_selected_drive(name, measure, kInvalidDrive);
  space.result = result;
  return space;
}

}  // namespace

int get_phones(std::vector<Phone*>& phones) {
  Tracer::TraceInfo("get_phones( ) called");
  return exception_barrier([&] { PhoneManager::GetPhones(phones); });
}

int select_phone_drive(unsigned drive_id) {
  constexpr char kName[] = "Halvane::select_phone_drive";
  return exported(kName, [&] {
    Tracer::TraceInfo("select phone drive with id %d", drive_id);
    cancel_flag.reset();
    PhoneDrive* drive = PhoneManager::find_online_drive(drive_id);
    PhoneManager::select_drive(drive);
    if (drive == nullptr) {
      Tracer::TraceError("unable to select phone drive with id %d", drive_id);
      return RC_INVALID_DRIVE;
    }
    if (drive->file_system()->is_read_only()) {
      Tracer::TraceError("selected phone drive %s is write protected", drive->home_path());
      return RC_WRITE_PROTECTED;
    }
    if (skips_drive(kName, *drive)) return RC_OK;
    return finish_operation(exception_barrier([&] { return ask_server_about(*drive); }), drive);
  });
}

DriveSpace selected_drive_space() {
  return space_of_selected_drive("Halvane::selected_drive_space", false);
}

DriveSpace selected_drive_space_forced() {
  return space_of_selected_drive("Halvane::selected_drive_space_forced", true);
}

}  // namespace Halvane
