#include "api/operation.h"

#include "devices/filesystem/file_system.h"
#include "devices/phone_manager.h"
#include "frame/cancel_flag.h"
#include "transfers/download_package.h"

namespace Halvane {

int with_selected_drive(const char* name, const DriveWork& work, WithoutSelection without) {
  return exported(name, [&] {
    if (PhoneDrive* drive = PhoneManager::selected_drive()) return work(*drive);
    if (without.traced) Tracer::TraceError("no current drive was selected");
    return without.result;
  });
}

int with_maps_drive(const char* name, const DriveWork& work, WithoutSelection without) {
  const auto unless_skipped = [&](PhoneDrive& drive) {
    return skips_drive(name, drive) ? RC_OK : work(drive);
  };
  return with_selected_drive(name, unless_skipped, without);
}

int on_selected_drive(const char* name, const DriveWork& work, WithoutSelection without) {
  const auto run = [&](PhoneDrive& drive) {
    return long_operation(&drive, [&] { return work(drive); });
  };
  return with_maps_drive(name, run, without);
}

int on_selected_drive_honouring_cancel(const char* name, const DriveWork& work) {
  const auto run = [&](PhoneDrive& drive) {
    return finish_operation(exception_barrier([&] { return work(drive); }), &drive);
  };
  return with_maps_drive(name, run);
}

int long_operation(PhoneDrive* drive, const std::function<int()>& work) {
  cancel_flag.reset();
  return finish_operation(exception_barrier(work), drive);
}

int finish_operation(int result, PhoneDrive* drive) {
  result = PhoneDrive::CheckRC(result, drive);
  cancel_flag.reset();
  return result;
}

bool skips_drive(const char* name, const PhoneDrive& drive) {
  if (drive.file_system()->has_map_settings()) return false;
  Tracer::TraceInfo("skipping %s without mapsettings", name);
  return true;
}

int download_barrier(const std::function<int()>& work, bool silent) {
  if (silent) return exception_barrier(work);
  try {
    return work();
  } catch (const Exception& exception) {
    Tracer::TraceError("exception in download_package.download( ): %d (%s)", exception.code(),
                       exception.what());
    return exception.code();
  } catch (...) {
    Tracer::TraceError("unknown exception in download_package.download( )");
    return RC_FAILED;
  }
}

int fill_and_run(PhoneDrive& drive, const std::function<int(DownloadPackage&)>& fill,
                 int (DownloadPackage::*run)(), const std::function<void(PhoneDrive&)>& afterwards,
                 bool silent) {
  cancel_flag.reset();
  int fill_result = RC_OK;
  const int result = download_barrier(
      [&] {
        DownloadPackage package(drive);
        fill_result = fill(package);
        return fill_result == RC_OK ? (package.*run)() : fill_result;
      },
      silent);
  if (fill_result != RC_OK) return finish_operation(fill_result, &drive);
  if (afterwards) best_effort([&] { afterwards(drive); });
  return finish_operation(result, &drive);
}

}  // namespace Halvane
