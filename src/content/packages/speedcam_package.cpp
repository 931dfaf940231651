#include "content/packages/speedcam_package.h"

#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "frame/versions.h"

namespace Halvane {

SpeedcamPkg::SpeedcamPkg(std::wstring language)
    : GridhavenPackage({L"drivesafe", std::move(language)}),
      load_result_(ServerBasePackage::load()) {
  if (load_result_ != RC_OK)
    Tracer::TraceError("download of package 'drivesafe' failed (%d).", load_result_);
}

bool SpeedcamPkg::parse_speedcam_file(const std::wstring& path, SpeedcamFile& file) {
  constexpr std::size_t kNamePart = 4;
  const std::wstring file_name = file_name_part(path);
  const std::vector<std::wstring> parts = tokenize(file_name, L".");
  const auto version = parts.size() > kNamePart ? parse_version(file_name) : std::nullopt;
  if (version) file = {.version = *version, .name = parts[kNamePart], .path = path};
  return version.has_value();
}

bool SpeedcamPkg::find_update(const SpeedcamFile& local, SpeedcamFile& server_file,
                              ServerRecord& record) const {
  for (const ServerRecord& offered : records().records) {
    if (parse_speedcam_file(file_name_part(offered.get_attribute(L"file")), server_file) &&
        equals_ignoring_case(server_file.name, local.name)) {
      record = offered;
      return true;
    }
  }
  return false;
}

}  // namespace Halvane
