// The catalog and downloads.

#include <memory>
#include <utility>

#include "api/operation.h"
#include "content/packages/catalog_builder.h"
#include "content/packages/server_package.h"
#include "content/protocol/server_url.h"
#include "halvane/service.h"
#include "platform/process_wide.h"
#include "transfers/download_package.h"
#include "transfers/downloader_file.h"

namespace Halvane {
namespace {

/// It keeps the drive that was selected when it was made.
HALVANE_PROCESS_WIDE std::unique_ptr<DownloadPackage> pending_package;

int fill_package(PhoneDrive& drive, const std::vector<unsigned>& ids,
                 const std::vector<VoiceItem>& voices, DownloadPackage& package) {
  const int result = drive.fill_download_package(ids, package);
  return result != RC_OK || voices.empty() ? result
                                           : drive.fill_voice_download_package(voices, package);
}

/// `silent` leaves the exceptions that the barrier stops out of the log.
int download_items(const std::vector<unsigned>& ids, const std::vector<VoiceItem>& voices,
                   const std::function<void(PhoneDrive&)>& afterwards, bool silent) {
  const std::size_t count = ids.size() + voices.size();
  Tracer::TraceInfo("download of %d items started", count);
  const auto run = [&](PhoneDrive& drive) {
    if (count == 0) {
      Tracer::TraceInfo("nothing to download()");
      cancel_flag.reset();
      return RC_OK;
    }
    const auto fill = [&](DownloadPackage& package) {
      return fill_package(drive, ids, voices, package);
    };
    return fill_and_run(drive, fill, &DownloadPackage::download, afterwards, silent);
  };
  return with_maps_drive("Halvane::download", run, kTraceMissingDrive);
}

int purchase(unsigned long mode, const DriveWork& add_item) {
  return with_selected_drive("Halvane::download_purchased", [&](PhoneDrive& drive) {
    if (mode == PURCHASE_FIRST) pending_package = std::make_unique<DownloadPackage>(drive);
    if (!pending_package) return RC_FAILED;
    if (const int result = add_item(drive); result != RC_OK || mode != PURCHASE_LAST) return result;
    return long_operation(&drive,
                          [] { return std::exchange(pending_package, nullptr)->download(); });
  });
}

}  // namespace

void drop_pending_package() {
  pending_package.reset();
}

int get_catalog(std::vector<DownloadItem>& catalog) {
  const auto load = [&](PhoneDrive& drive) { return drive.LoadCatalog(catalog); };
  return on_selected_drive("Halvane::get_catalog", load, kTraceMissingDrive);
}

int get_download_size(const std::vector<unsigned>& ids, std::uint64_t& download_bytes,
                      std::uint64_t& content_bytes, std::vector<DownloadItem>& items) {
  return get_download_size(ids, {}, download_bytes, content_bytes, items);
}

int get_download_size(const std::vector<unsigned>& ids, const std::vector<VoiceItem>& voices,
                      std::uint64_t& download_bytes, std::uint64_t& content_bytes,
                      std::vector<DownloadItem>& items) {
  const auto measure = [&](PhoneDrive& drive) {
    const UsesUpCancel uses_up_cancel;
    DownloadPackage package(drive);
    const int result = fill_package(drive, ids, voices, package);
    if (result == RC_OK) {
      download_bytes = package.total_bytes();
      content_bytes = package.content_total();
      CatalogBuilder::insert_all(items, package.items());
    }
    return PhoneDrive::CheckRC(result, &drive);
  };
  return with_maps_drive("Halvane::get_download_size", measure, kTraceMissingDrive);
}

int download(const std::vector<unsigned>& ids) {
  return download_items(ids, {}, &PhoneDrive::update_diskcache_size, false);
}

int download(const std::vector<unsigned>& ids, const std::vector<VoiceItem>& voices) {
  return download_items(ids, voices, &PhoneDrive::invalidate_mapsbucket, true);
}

int download_purchased(const URLInfo& item, unsigned long mode) {
  return purchase(mode, [&](PhoneDrive&) {
    pending_package->add(item);
    return RC_OK;
  });
}

int download_purchased(unsigned id, unsigned long mode) {
  return purchase(mode, [&](PhoneDrive& drive) {
    if (id == 0) return RC_OK;
    const UsesUpCancel uses_up_cancel;
    URLInfo item;
    const int result = drive.FindURLInfo(id, item);
    if (result == RC_OK) pending_package->add(item);
    return result;
  });
}

int DownloadFile(const std::wstring& url, const std::wstring& folder, std::uint64_t expected_size,
                 std::wstring& local_path) {
  return exported("Halvane::DownloadFile", [&] {
    return long_operation(nullptr, [&] {
      return DownloaderFile(url, folder, expected_size, L"").download(local_path);
    });
  });
}

int GetPackage(PackageData& package, const std::wstring& name, const std::wstring& language,
               const std::wstring& version, const std::wstring& os) {
  return exported("Halvane::GetPackage", [&] {
    const UsesUpCancel uses_up_cancel;
    ServerBasePackage loaded({name, language, version, os});
    const int result = loaded.load();
    if (result == RC_OK) loaded.add_to(package.records);
    return result;
  });
}

int GetUpdatePackage(const std::wstring& name, const std::wstring& language,
                     const std::wstring& version, const std::wstring& os, URLInfo& entry) {
  return exported("Halvane::GetUpdatePackage", [&] {
    const UsesUpCancel uses_up_cancel;
    std::vector<URLInfo> entries;
    const int result = URL_Helper(get_server_url())
                           .download_update_package({name, language, version, os}, entries);
    if (result != RC_OK) return result;
    if (entries.size() != 1) return entries.empty() ? RC_SERVER_FAILED : RC_FAILED;
    entry = entries.front();
    return RC_OK;
  });
}

}  // namespace Halvane
