#pragma once

// The steps that the exported functions share.

#include <functional>

#include "frame/cancel_flag.h"
#include "frame/exceptions.h"
#include "frame/trace.h"
#include "halvane/phone_drive.h"

namespace Halvane {

/// Runs `work` in a trace scope of this name, behind the exception barrier.
template <typename Work>
int exported(const char* name, Work&& work) {
  ResultTrace trace(name);
  return trace.leave(exception_barrier(work));
}

using DriveWork = std::function<int(PhoneDrive&)>;

/// What a function does when no drive is selected.
struct WithoutSelection {
  int result = RC_NO_DRIVE_SELECTED;
  bool traced = false;
};
inline constexpr WithoutSelection kTraceMissingDrive{.traced = true};
inline constexpr WithoutSelection kInvalidDrive{.result = RC_INVALID_DRIVE};

/// exported(), and the test for a selected drive.
int with_selected_drive(const char* name, const DriveWork& work, WithoutSelection without = {});
/// The same, but a drive without map settings is left alone, which is no failure.
int with_maps_drive(const char* name, const DriveWork& work, WithoutSelection without = {});
/// The same, with `work` run as a long operation.
int on_selected_drive(const char* name, const DriveWork& work, WithoutSelection without = {});
/// The same, but a cancel that came before the call is not cleared first, so that `work` ends
/// with RC_CANCELLED and changes nothing; the flag is cleared afterwards.
int on_selected_drive_honouring_cancel(const char* name, const DriveWork& work);

/// Clears the cancel flag when it goes out of scope, however the scope ends: an operation that may
/// have been cancelled uses the cancel up. Made before the result is computed, it goes after it.
class UsesUpCancel {
 public:
  UsesUpCancel() = default;
  UsesUpCancel(const UsesUpCancel&) = delete;
  UsesUpCancel& operator=(const UsesUpCancel&) = delete;
  ~UsesUpCancel() { cancel_flag.reset(); }
};

/// Clears the cancel flag, runs `work`, passes its result through the drive check and clears the
/// flag again. A null drive stands for the selected one.
int long_operation(PhoneDrive* drive, const std::function<int()>& work);
/// The last two of those steps.
int finish_operation(int result, PhoneDrive* drive);

/// True, with a line in the log, for a drive that the function `name` must leave alone.
bool skips_drive(const char* name, const PhoneDrive& drive);

/// The exception barrier around a download package, with a line in the log for what it stops unless
/// `silent`.
int download_barrier(const std::function<int()>& work, bool silent = false);

/// A long operation that fills a download package and runs it. When the filling fails, its result
/// only passes the drive check; otherwise `afterwards` runs, whatever came of the package. Either
/// way the flag is clear at the end.
int fill_and_run(PhoneDrive& drive, const std::function<int(DownloadPackage&)>& fill,
                 int (DownloadPackage::*run)(),
                 const std::function<void(PhoneDrive&)>& afterwards = {}, bool silent = false);

/// Forgets the items that download_purchased has collected.
void drop_pending_package();

}  // namespace Halvane
