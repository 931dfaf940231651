// Installing the phone map application.

#include <algorithm>
#include <array>

#include "content/card/map_settings.h"
#include "content/packages/maps_app_package.h"
#include "devices/connectivity/install_notifier.h"
#include "devices/connectivity/qrv_file_system.h"
#include "frame/cancel_flag.h"
#include "frame/local_files.h"
#include "frame/message_queue.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "halvane/phone.h"
#include "platform/clock.h"
#include "transfers/content_types.h"
#include "transfers/downloader_file.h"

namespace Halvane {
namespace {

constexpr char kInstallApplication[] = "Halvane::QRVFileSystem::install_application";
constexpr wchar_t kInstallMemory[] = L"C:";
constexpr std::int64_t kInstallTimeoutSeconds = 840;
/// Older phones confirm an install only by leaving a marker file.
constexpr std::uint32_t kFirstGenerationWithoutMarker = 320;

/// In the order of the result codes that they become.
constexpr std::array<tandrel::Code, RC_INSTALL_ERROR_LAST - RC_INSTALL_ERROR_FIRST + 1>
    kInstallErrors = {0x101,      0x80200005, 0x80300001, 0x80500006, 0x80400005,
                      0x80400007, 0x80100022, 0x80100023, 0x80600000, 0x80600001,
                      0x80600002, 0x80600003, 0x80600004, 0x80400009};

int install_result(tandrel::Code code, bool timed_out) {
  switch (code) {
    case tandrel::kOk:
      return RC_OK;
    case tandrel::kUserActionNeeded:
      return RC_INSTALL_NEEDS_USER;
    case tandrel::kConnectionLost:
      return RC_DRIVE_OFFLINE;
    case tandrel::kCancelled:
      if (timed_out) return RC_INSTALL_TIMED_OUT;
      return cancel_flag.is_set() ? RC_CANCELLED : RC_INSTALL_ABORTED;
    default:
      const auto known = std::ranges::find(kInstallErrors, code);
      if (known == kInstallErrors.end()) return RC_FAILED;
      return RC_INSTALL_ERROR_FIRST + static_cast<int>(known - kInstallErrors.begin());
  }
}

void trace_uninitialized(const PhoneDrive& drive) {
  Tracer::TraceError("unexpected error: phone of phonedrive (%s) not initialized",
                     drive.home_path());
}

int find_installer(const PhoneDrive& drive, const MapsUpdateInfo& info,
                   const ServerRecord*& record) {
  const PackageData* installers = MapsAppPackage::loaded_installers();
  if (installers == nullptr) return RC_FAILED;
  record = drive.find_mapsapp_record(*installers, info.record_id);
  if (record != nullptr) return RC_OK;
  trace_uninitialized(drive);
  return RC_PHONE_NOT_INITIALIZED;
}

/// The phone is going to run this file, so it must be the one that the record describes.
bool is_announced_installer(const DownloaderFile& download, const ServerRecord& record) {
  const std::wstring md5 = record.get_attribute(L"MD5");
  const bool size_fits =
      download.total_bytes() == 0 || download.total_bytes() == download.bytes_done();
  if (size_fits && (md5.empty() || equals_ignoring_case(md5, to_wstring(download.md5_hex()))))
    return true;
  Tracer::TraceError(
      "installer (%I64d bytes, MD5 %s) differs from its record (%I64d bytes, MD5 %s)",
      download.bytes_done(), download.md5_hex(), download.total_bytes(), md5);
  return false;
}

}  // namespace

int QRVFileSystem::install_application(PhoneDrive& drive, const MapsUpdateInfo& info) {
  ResultTrace trace(kInstallApplication);
  if (drive.phone() == nullptr) {
    trace_uninitialized(drive);
    return trace.leave(RC_FAILED);
  }
  const ServerRecord* record = nullptr;
  int result = find_installer(drive, info, record);
  if (result == RC_OK) result = download_and_install(*drive.phone(), *record);
  if (result == RC_OK) result = do_update_qf(*record);
  return trace.leave(result);
}

int QRVFileSystem::download_and_install(Phone& phone, const ServerRecord& record) {
  WorkingFolder folder;
  if (folder.create_temporary(L"maps_installer") != RC_OK) return RC_CREATE_FAILED;

  const std::uint64_t size =
      parse_number<std::uint64_t>(record.get_attribute(L"content_size")).value_or(0);
  DownloaderFile download(record.get_attribute(L"file"), folder.path(), size,
                          content_type_for_extension(L"sis"));
  std::wstring installer;
  if (const int result = download.download(installer); result != RC_OK) return result;
  if (!is_announced_installer(download, record)) return RC_SERVER_FAILED;

  const auto memory = get_file_system(phone, kInstallMemory);
  return memory ? memory->install_application(phone, installer, size) : RC_FAILED;
}

int QRVFileSystem::install_application(Phone& phone, const std::wstring& installer,
                                       std::uint64_t size) {
  const TraceFn trace(kInstallApplication);
  std::optional<InstallNotifier> notifier;  // It outlives the handle, should unregistering fail.
  const FsHandleGuard guard = OpenFS();
  if (guard.handle() == nullptr || installer.size() > tandrel::kMaxInstallerPathLength)
    return RC_FAILED;

  int result = RC_OK;
  {
    notifier.emplace(guard.handle(), kInstallTimeoutSeconds);
    if (LYNARegisterFSNotifyIF(guard.handle(), tandrel::kRegister, &*notifier) != tandrel::kOk)
      return RC_FAILED;
    const ReleaseAtEnd unregister(
        [&] { LYNARegisterFSNotifyIF(guard.handle(), tandrel::kUnregister, &*notifier); });

    for (const auto step : {PACKAGE_STARTED, ITEM_STARTED})
      MessageQueue::OnInstallProgress(step, RC_OK, size, 0, 0.0);
    remove_install_marker();
    notifier->set_start_time(platform_get_time());
    const tandrel::InstallerRecord record{installer.c_str()};
    const tandrel::Code code = LYNAInstallApplication(guard.handle(), tandrel::kSisInstaller,
                                                      &record, tandrel::kInstallOptions, 0, 0);
    Tracer::TraceInfo("LYNAInstallApplication() returned with 0x%X", code);
    if (code == tandrel::kUserActionNeeded) notifier->cancel(trace.name());

    result = install_result(code, notifier->timed_out());
    for (const auto step : {ITEM_FINISHED, PACKAGE_FINISHED})
      MessageQueue::OnInstallProgress(step, result, 0, 0, 0.0);
  }
  return finish_install(phone, result);
}

std::wstring QRVFileSystem::install_marker() const {
  return path_combine(root_, L"data\\mapsinstalled");
}

void QRVFileSystem::remove_install_marker() {
  static_cast<void>(delete_file(install_marker()));
}

int QRVFileSystem::finish_install(const Phone& phone, int result) {
  const bool confirmed = file_exists(install_marker());
  if (confirmed) remove_install_marker();
  if (result != RC_OK || phone.device_generation() >= kFirstGenerationWithoutMarker) return result;
  if (cancel_flag.is_set()) return RC_CANCELLED;
  return confirmed ? RC_OK : RC_INSTALL_NOT_CONFIRMED;
}

int QRVFileSystem::update_qf(PhoneDrive& drive, const MapsUpdateInfo& info) {
  ResultTrace trace("Halvane::QRVFileSystem::update_qf");
  const ServerRecord* record = nullptr;
  const int result = find_installer(drive, info, record);
  return trace.leave(result == RC_OK ? do_update_qf(*record) : result);
}

int QRVFileSystem::do_update_qf(const ServerRecord& record) {
  ResultTrace trace("Halvane::QRVFileSystem::do_update_qf");
  try {
    const std::wstring client_id = record.get_attribute(L"client_id");
    const std::wstring client_version = record.get_attribute(L"client_version");
    const std::wstring build = record.get_attribute(L"build");
    const auto settings = map_settings();
    if (!settings) return trace.leave(RC_OK);
    if (!settings->update_qf(VersionInfo::FromString(client_version), client_id, build)) {
      Tracer::TraceError("unable to update qf in %s", root_);
      return trace.leave(RC_FAILED);
    }
    initialize_mapsettings();
    return trace.leave(RC_OK);
  } catch (const std::exception&) {
    return trace.leave(RC_FAILED);
  }
}

}  // namespace Halvane
