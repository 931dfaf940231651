// The catalog, and the download lists that are made from it.

#include <algorithm>

#include "content/card/map_settings.h"
#include "content/packages/catalog_builder.h"
#include "content/packages/package_containers.h"
#include "devices/catalog_lock.h"
#include "devices/filesystem/file_system.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "halvane/phone.h"
#include "halvane/phone_drive.h"
#include "transfers/download_package.h"

namespace Halvane {
namespace {

constexpr wchar_t kUsEnglish[] = L"L10";

/// By `name` or, when that is empty, by `file_name`.
std::optional<unsigned> kw_find_id(const std::vector<URLInfo>* english_list,
                                   const std::wstring& name, const std::wstring& file_name) {
  if (english_list == nullptr) return std::nullopt;
  const auto found = std::ranges::find_if(*english_list, [&](const URLInfo& info) {
    return name.empty() ? equals_ignoring_case(file_name_part(info.url()), file_name)
                        : equals_ignoring_case(info.name(), name);
  });
  if (found == english_list->end()) return std::nullopt;
  return found->id();
}

}  // namespace

template <typename Container>
int PhoneDrive::load_into_catalog(std::shared_ptr<Container>& holder) {
  const CatalogLock lock(m_mutex_catalog);
  if (holder) return RC_OK;
  auto container = std::make_shared<Container>(this);
  if (const int result = check_rc(container->load()); result != RC_OK) return result;
  // A new catalog, because a running operation may still be reading the old one.
  auto catalog = std::make_shared<Catalog>(*catalog_);
  if (const int result = container->copy_to(*catalog); result != RC_OK) return result;
  catalog_ = std::move(catalog);
  holder = std::move(container);
  return check_rc(RC_OK);
}

int PhoneDrive::load_voice_package() {
  ResultTrace trace("Halvane::PhoneDrive::load_voice_package");
  return trace.leave(load_into_catalog(voice_container_));
}

int PhoneDrive::load_map_package() {
  ResultTrace trace("Halvane::PhoneDrive::load_map_package");
  return trace.leave(load_into_catalog(map_container_));
}

int PhoneDrive::load_naviregion_package() {
  ResultTrace trace("Halvane::PhoneDrive::load_naviregion_package");
  const CatalogLock lock(m_mutex_catalog);
  if (naviregion_container_) return trace.leave(RC_OK);
  naviregion_container_ = std::make_unique<NaviRegionContainer>(this);
  return trace.leave(check_rc(naviregion_container_->load()));
}

int PhoneDrive::download_catalog() {
  ResultTrace trace("Halvane::PhoneDrive::download_catalog");
  const CatalogLock lock(m_mutex_catalog);
  if (!file_system_->has_map_settings()) return trace.leave(RC_OK);
  int result = check_rc(load_voice_package());
  if (result == RC_OK) result = check_rc(load_map_package());
  if (result == RC_OK && catalog_->empty()) result = RC_SERVER_FAILED;
  return trace.leave(result);
}

int PhoneDrive::LoadCatalog(std::vector<DownloadItem>& catalog) {
  ResultTrace trace("Halvane::PhoneDrive::LoadCatalog");
  Tracer::TraceInfo("retrieving catalog of drive %s", file_system_->root_path());
  catalog.clear();
  const CatalogLock lock(m_mutex_catalog);
  const int result = download_catalog();
  if (result == RC_OK) CatalogBuilder::insert_all(catalog, *catalog_);
  return trace.leave(check_rc(result));
}

std::shared_ptr<const PhoneDrive::Catalog> PhoneDrive::URLCatalog() {
  const CatalogLock lock(m_mutex_catalog);
  // After a failure the callers do not find what they look for, and say so.
  if (catalog_->empty()) download_catalog();
  return catalog_;
}

int PhoneDrive::FindURLInfo(unsigned id, URLInfo& info) {
  const auto catalog = URLCatalog();
  if (const int result = check_rc(RC_OK); result != RC_OK) return result;
  if (FindURLInfo(*catalog, id, info)) return check_rc(RC_OK);
  // The catalog may hold the voices alone, since selecting a drive loads those.
  if (!catalog->empty() && download_catalog() == RC_OK && FindURLInfo(*URLCatalog(), id, info))
    return check_rc(RC_OK);
  Tracer::TraceError("URLInfo with id %d not found", id);
  return check_rc(RC_FAILED);
}

bool PhoneDrive::FindURLInfo(const Catalog& catalog, unsigned id, URLInfo& info) {
  const TraceFn trace("Halvane::PhoneDrive::FindURLInfo");
  const CatalogLock lock(m_mutex_catalog);
  const auto found = std::ranges::find(catalog, id, &URLInfo::id);
  if (found == catalog.end()) return false;
  info = *found;
  return true;
}

void PhoneDrive::get_addons(const URLInfo& info, std::vector<URLInfo>& addons) {
  const TraceFn trace("Halvane::PhoneDrive::get_addons");
  const CatalogLock lock(m_mutex_catalog);
  const std::wstring type = to_lower(info.type());
  if (type == L"region" && map_container_) map_container_->get_addons(*maps_bucket(), info, addons);
  if (type == L"voice" && voice_container_)
    voice_container_->get_addons(*maps_bucket(), info, addons);
}

int PhoneDrive::fill_download_package(const std::vector<unsigned>& ids, DownloadPackage& package) {
  const TraceFn trace("Halvane::PhoneDrive::fill_download_package");
  const CatalogLock lock(m_mutex_catalog);
  std::vector<URLInfo> addons;
  for (const unsigned id : ids) {
    URLInfo info;
    if (const int result = FindURLInfo(id, info); result != RC_OK) {
      Tracer::TraceError("error (%d) while looking for URLInfo with id %d", result, id);
      return result;
    }
    package.add(info);
    get_addons(info, addons);
  }
  for (const URLInfo& addon : addons) package.add(addon);
  return RC_OK;
}

PhoneDrive::Catalog PhoneDrive::find_voice_urlinfos(const VoiceItem& voice) {
  Catalog entries;
  if (voice_container_) voice_container_->find_voice_urlinfos(voice, entries);
  return entries;
}

int PhoneDrive::fill_voice_download_package(const std::vector<VoiceItem>& voices,
                                            DownloadPackage& package) {
  ResultTrace trace("Halvane::PhoneDrive::fill_voice_download_package");
  const CatalogLock lock(m_mutex_catalog);
  // Without the package every voice would look like one that the server does not offer.
  const int result = load_voice_package();
  if (result != RC_OK && !voices.empty()) return trace.leave(check_rc(result));
  for (const VoiceItem& voice : voices) {
    for (const URLInfo& info : find_voice_urlinfos(voice)) package.add(info);
  }
  return trace.leave(check_rc(RC_OK));
}

template <typename Container, typename... LoadArgs>
const PhoneDrive::Catalog* PhoneDrive::load_english_list(std::optional<Catalog>& list,
                                                         LoadArgs... args) {
  if (list) return &*list;
  const auto settings = file_system_->map_settings();
  if (!settings) return nullptr;
  Container container(this);
  Catalog entries;
  if (check_rc(container.kw_load(kUsEnglish, settings->maps_version_string(), args...)) != RC_OK ||
      container.copy_to(entries) != RC_OK) {
    return nullptr;
  }
  return &list.emplace(std::move(entries));
}

const PhoneDrive::Catalog* PhoneDrive::get_map_en_urlis() {
  return load_english_list<MapContainer>(english_maps_);
}

const PhoneDrive::Catalog* PhoneDrive::get_voice_en_urlis() {
  return load_english_list<VoiceContainer>(english_voices_, phone_->is_trl());
}

const PhoneDrive::Catalog* PhoneDrive::get_naviregion_en_urlis() {
  return load_english_list<NaviRegionContainer>(english_naviregions_);
}

int PhoneDrive::kw_add_entry(PackageContainer& container, unsigned id, DownloadPackage& package) {
  Catalog entries;
  URLInfo info;
  if (container.copy_to(entries) != RC_OK || !FindURLInfo(entries, id, info)) {
    Tracer::TraceError("URLInfo with id %d not found", id);
    return RC_FAILED;
  }
  package.add(info);
  return RC_OK;
}

int PhoneDrive::kw_fill_map_package(const std::wstring& name, const std::wstring& file_name,
                                    DownloadPackage& package) {
  const CatalogLock lock(m_mutex_catalog);
  const auto id = kw_find_id(get_map_en_urlis(), name, file_name);
  int result = id ? load_map_package() : RC_FAILED;
  if (result == RC_OK) result = kw_add_entry(*map_container_, *id, package);
  if (result != RC_OK) return result;
  std::vector<URLInfo> addons;
  get_addons(package.items().back(), addons);
  for (const URLInfo& addon : addons) package.add(addon);
  return RC_OK;
}

int PhoneDrive::kw_fill_voice_package(const std::wstring& name, const std::wstring& file_name,
                                      DownloadPackage& package) {
  const CatalogLock lock(m_mutex_catalog);
  const auto id = kw_find_id(get_voice_en_urlis(), name, file_name);
  const int result = id ? load_voice_package() : RC_FAILED;
  return result == RC_OK ? kw_add_entry(*voice_container_, *id, package) : result;
}

int PhoneDrive::kw_fill_naviregion_package(const std::wstring& name, const std::wstring& file_name,
                                           DownloadPackage& package) {
  const CatalogLock lock(m_mutex_catalog);
  const auto id = kw_find_id(get_naviregion_en_urlis(), name, file_name);
  const int result = id ? load_naviregion_package() : RC_FAILED;
  return result == RC_OK ? kw_add_entry(*naviregion_container_, *id, package) : result;
}

}  // namespace Halvane
