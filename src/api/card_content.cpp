// What is on the card, the phone map application, and sensor data.

#include "api/operation.h"
#include "content/packages/maps_app_package.h"
#include "content/version/version_manager.h"
#include "devices/filesystem/file_system.h"
#include "devices/phone_manager.h"
#include "frame/cancel_flag.h"
#include "halvane/service.h"

namespace Halvane {
namespace {

/// These have result codes of their own for a cancel and a lost phone, so no drive check follows.
int on_selected_phone(const char* name, const DriveWork& work) {
  cancel_flag.reset();
  return with_selected_drive(name, [&](PhoneDrive& drive) {
    const int result = exception_barrier([&] { return work(drive); });
    cancel_flag.reset();
    return result;
  });
}

}  // namespace

int GetRegionList(std::vector<unsigned>& ids) {
  return on_selected_drive_honouring_cancel(
      "Halvane::GetRegionList", [&](PhoneDrive& drive) { return drive.GetRegionList(ids); });
}

int GetRegionList(std::vector<unsigned>& ids, bool& has_ota_tiles) {
  return with_selected_drive("Halvane::GetRegionList", [&](PhoneDrive& drive) {
    const UsesUpCancel uses_up_cancel;  // Also one that comes between the two steps.
    const int result = GetRegionList(ids);
    return result == RC_OK ? drive.HasOtaTiles(has_ota_tiles) : result;
  });
}

int GetVoicesList(std::vector<VoiceItem>& voices) {
  return on_selected_drive_honouring_cancel(
      "Halvane::GetVoicesList", [&](PhoneDrive& drive) { return drive.GetVoicesList(voices); });
}

int DeleteRegion(const unsigned& id) {
  return on_selected_drive_honouring_cancel(
      "Halvane::DeleteRegion", [&](PhoneDrive& drive) { return drive.DeleteRegion(id); });
}

int DeleteVoice(const VoiceItem& voice) {
  return on_selected_drive_honouring_cancel(
      "Halvane::DeleteVoice", [&](PhoneDrive& drive) { return drive.DeleteVoice(voice); });
}

int delete_all_maps() {
  const auto empty = [](PhoneDrive& drive) {
    const int result = drive.empty_diskcache();
    // The next selection fetches the header if this fails.
    const VersionManager versions(drive);
    static_cast<void>(versions.download_cachedat_header());
    static_cast<void>(versions.download_category_tree());
    return result;
  };
  return on_selected_drive("Halvane::delete_all_maps", empty, kTraceMissingDrive);
}

int delete_all_voices() {
  return on_selected_drive("Halvane::delete_all_voices", &PhoneDrive::delete_all_voices,
                           kTraceMissingDrive);
}

int update_maps_version() {
  const auto update = [](PhoneDrive& drive) {
    const int result = VersionManager(drive).update_map_version(true);
    drive.reset_drive_info();
    return result;
  };
  return on_selected_drive("Halvane::update_maps_version", update, kInvalidDrive);
}

int update_voices_version() {
  return on_selected_drive("Halvane::update_voices_version", &PhoneDrive::update_voice_files,
                           kInvalidDrive);
}

int get_mapsapp_catalog(const std::wstring& platform) {
  return exported("Halvane::get_mapsapp_catalog", [&] {
    const UsesUpCancel uses_up_cancel;
    return MapsAppPackage::instance().load(platform);
  });
}

int get_mapsapp_update_info(MapsUpdateInfo& info) {
  return with_selected_drive("Halvane::get_mapsapp_update_info", [&](PhoneDrive& drive) {
    return drive.get_mapsapp_update_info(info);
  });
}

int update_mapsapp(const MapsUpdateInfo& info) {
  return on_selected_phone("Halvane::update_mapsapp", [&](PhoneDrive& drive) {
    return drive.file_system()->install_application(drive, info);
  });
}

int update_qf(const MapsUpdateInfo& info) {
  return on_selected_phone("Halvane::update_qf", [&](PhoneDrive& drive) {
    return drive.file_system()->update_qf(drive, info);
  });
}

int UploadSensorData(PhoneDrive* drive) {
  constexpr char kName[] = "Halvane::UploadSensorData";
  return exported(kName, [&] {
    if (drive == nullptr) {
      Tracer::TraceError("%s unexpected error: PhoneDrive parameter is NULL", kName);
      return RC_INVALID_DRIVE;
    }
    if (!drive->file_system()->has_map_settings()) {
      Tracer::TraceInfo("%s unable to upload sensor data without mapsettings", kName);
      return RC_INVALID_DRIVE;
    }
    return drive->upload_sensor_data();
  });
}

void CancelUploadSensorData(PhoneDrive* drive) {
  const TraceFn trace("Halvane::CancelUploadSensorData");
  if (drive != nullptr) drive->cancel_upload_sensor_data();
}

}  // namespace Halvane
