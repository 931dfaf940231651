#pragma once

#include "content/packages/server_package.h"
#include "halvane/version_info.h"

namespace Halvane {

/// A speed-camera file. Its name is a four-part version, a name and an extension:
/// "1.2.3.4.alerts.bin".
struct SpeedcamFile {
  VersionInfo version;
  std::wstring name;
  std::wstring path;
};

/// The speed-camera files that the server offers. It is loaded when it is made.
class SpeedcamPkg : public GridhavenPackage {
 public:
  explicit SpeedcamPkg(std::wstring language);

  /// False, with `file` unchanged, for a name of another form.
  static bool parse_speedcam_file(const std::wstring& path, SpeedcamFile& file);

  /// Finds the server's file of the same name as `local`, in whatever version.
  bool find_update(const SpeedcamFile& local, SpeedcamFile& server_file,
                   ServerRecord& record) const;

  int load_result() const { return load_result_; }

 private:
  const int load_result_;
};

}  // namespace Halvane
