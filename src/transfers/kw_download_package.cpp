/*
 * Runs the job of DownloadPackage with another source: when a folder was given, each item is
 * fetched from there under the file name of its catalog URL, and otherwise from that URL itself.
 */
#include "transfers/kw_download_package.h"

#include "devices/filesystem/file_system.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"

namespace Halvane {

KWDownloadPackage::KWDownloadPackage(PhoneDrive& drive, std::wstring folder)
    : DownloadPackage(drive), folder_(std::move(folder)) {
  const TraceFn trace("Halvane::KWDownloadPackage::KWDownloadPackage");
}

KWDownloadPackage::~KWDownloadPackage() {
  const TraceFn trace("Halvane::KWDownloadPackage::~KWDownloadPackage");
}

int KWDownloadPackage::download() {
  const TraceFn trace("Halvane::KWDownloadPackage::download");
  return DownloadPackage::download();
}

DownloadPackage::Source KWDownloadPackage::source_path(const std::wstring& url) const {
  if (folder_.empty()) return DownloadPackage::source_path(url);
  const bool is_address =
      is_http_address(folder_) || starts_with_ignoring_case(folder_, L"https://");
  // Only an address gets the missing slash; a local folder goes to path_combine as it was given.
  const std::wstring folder = is_address && !folder_.ends_with(L'/') ? folder_ + L'/' : folder_;
  return {path_combine(folder, file_name_part(url)), NamedBy::Host};
}

}  // namespace Halvane
