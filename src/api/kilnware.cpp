#include "halvane/kilnware.h"

#include "api/operation.h"
#include "content/card/maps_bucket.h"
#include "content/packages/catalog_builder.h"
#include "content/packages/package_containers.h"
#include "devices/filesystem/file_system_kw.h"
#include "frame/cancel_flag.h"
#include "transfers/kw_download_package.h"

namespace Halvane {
namespace {

using FillPackage = int (PhoneDrive::*)(const std::wstring&, const std::wstring&, DownloadPackage&);

template <typename Container, typename... LoadArgs>
int append_catalog(std::vector<DownloadItem>& catalog, const LoadArgs&... args) {
  const UsesUpCancel uses_up_cancel;
  return exception_barrier([&] {
    Container container(nullptr);
    std::vector<URLInfo> entries;
    int result = container.kw_load(args...);
    if (result == RC_OK) result = container.copy_to(entries);
    if (result == RC_OK) CatalogBuilder::insert_all(catalog, entries);
    return result;
  });
}

template <typename Create>
PhoneDrive* create_drive(const char* function, Create create) {
  const TraceFn trace(function);
  PhoneDrive* drive = nullptr;
  return exception_barrier([&] { drive = create(); }) == RC_OK ? drive : nullptr;
}

int load_entry(const char* function, FillPackage fill, PhoneDrive* drive, const std::wstring& name,
               const std::wstring& file_name, const std::wstring& output_folder) {
  const TraceFn trace(function);
  if (drive == nullptr) return RC_INVALID_DRIVE;
  cancel_flag.reset();
  const UsesUpCancel uses_up_cancel;
  return exception_barrier([&] {
    KWDownloadPackage package(*drive, output_folder);
    if (const int result = (drive->*fill)(name, file_name, package); result != RC_OK) return result;
    const int result = download_barrier([&] { return package.download(); });
    best_effort([&] { return drive->maps_bucket()->update_diskcache_size(); });
    Tracer::TraceInfo("download of %d items finished with ret=%d", package.items().size(), result);
    return result;
  });
}

}  // namespace

int KWGetMapCatalog(const std::wstring& language, const std::wstring& version,
                    std::vector<DownloadItem>& catalog) {
  return append_catalog<MapContainer>(catalog, language, version);
}

int KWGetVoiceCatalog(const std::wstring& language, const std::wstring& version,
                      std::vector<DownloadItem>& catalog, bool trl) {
  return append_catalog<VoiceContainer>(catalog, language, version, trl);
}

PhoneDrive* KWCreatePhoneDrive(const std::wstring& source, const std::wstring& target) {
  return create_drive("Halvane::KWCreatePhoneDrive",
                      [&] { return FileSystemKW::create_phonedrive(source, target); });
}

PhoneDrive* KWCreateVirtualPhoneDrive(const PhoneDrive* real_drive, const std::wstring& target) {
  return create_drive("Halvane::KWCreateVirtualPhoneDrive",
                      [&] { return FileSystemKW::create_virtual_phonedrive(real_drive, target); });
}

int KWLoadMap(PhoneDrive* drive, const std::wstring& name, const std::wstring& file_name,
              const std::wstring& output_folder) {
  return load_entry("Halvane::KWLoadMap", &PhoneDrive::kw_fill_map_package, drive, name, file_name,
                    output_folder);
}

int KWLoadVoice(PhoneDrive* drive, const std::wstring& name, const std::wstring& file_name,
                const std::wstring& output_folder) {
  return load_entry("Halvane::KWLoadVoice", &PhoneDrive::kw_fill_voice_package, drive, name,
                    file_name, output_folder);
}

int KWLoadNaviRegion(PhoneDrive* drive, const std::wstring& name, const std::wstring& file_name,
                     const std::wstring& output_folder) {
  return load_entry("Halvane::KWLoadNaviRegion", &PhoneDrive::kw_fill_naviregion_package, drive,
                    name, file_name, output_folder);
}

int download_virtual(const std::vector<unsigned>& ids) {
  const auto run = [&](PhoneDrive& drive) {
    if (drive.connection_type() != CONNECTION_KILNWARE) {
      Tracer::TraceInfo("invalid type of selected phone drive");
      return RC_INVALID_DRIVE;
    }
    if (ids.empty()) {
      Tracer::TraceInfo("nothing to download()");
      cancel_flag.reset();
      return RC_OK;
    }
    const auto fill = [&](DownloadPackage& package) {
      return drive.fill_download_package(ids, package);
    };
    return fill_and_run(drive, fill, &DownloadPackage::download_zip);
  };
  return with_selected_drive("Halvane::download_virtual", run, kTraceMissingDrive);
}

}  // namespace Halvane
