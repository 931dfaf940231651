#include "content/packages/package_containers.h"

#include "content/card/map_settings.h"
#include "devices/filesystem/file_system.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "frame/trace_format.h"
#include "frame/versions.h"
#include "halvane/phone.h"

namespace Halvane {
namespace {

/// The minor part of the map versions that have the newer layout.
constexpr std::uint32_t kNewerLayout = 1;
constexpr std::size_t kMaxVersionTextLength = 19;

std::wstring newer_version_text(const VersionInfo& version) {
  const char* format = version.fourth == 0 || version.fourth == VersionInfo::UNSET
                           ? "%02d.%02d.%02d"
                           : "%02d.%02d.%02d.%d";
  const std::string text =
      format_text(format, {version.major, version.minor, version.third, version.fourth});
  return to_wstring(text.substr(0, kMaxVersionTextLength));
}

}  // namespace

PackageContainer::PackageContainer(PhoneDrive* drive) : drive_(drive) {
  const TraceFn trace("Halvane::PackageContainer::PackageContainer");
}

PackageContainer::~PackageContainer() {
  const TraceFn trace("Halvane::PackageContainer::~PackageContainer");
}

void PackageContainer::clear() {
  const TraceFn trace("Halvane::PackageContainer::clear");
  if (package_) package_->clear();
}

int PackageContainer::copy_to(std::vector<URLInfo>& entries) {
  const TraceFn trace("Halvane::PackageContainer::copy_to");
  if (!package_) return RC_FAILED;
  package_->copy_to(entries);
  return RC_OK;
}

std::size_t PackageContainer::add_to(std::vector<ServerRecord>& records) const {
  const TraceFn trace("Halvane::PackageContainer::add_to");
  return package_ ? package_->add_to(records) : RC_FAILED;
}

void PackageContainer::get_addons(MapsBucket& bucket, const URLInfo& item,
                                  std::vector<URLInfo>& addons) const {
  const TraceFn trace("Halvane::PackageContainer::get_addons");
  if (package_) package_->get_addons(bucket, item, addons);
}

std::shared_ptr<MapSettings> PackageContainer::usable_map_settings(const char* kind) const {
  if (drive_ == nullptr || !drive_->is_maps_drive()) return nullptr;
  auto settings = drive_->file_system()->map_settings();
  if (!settings)
    Tracer::TraceError("try to load %s package of uninitialized maps drive (%s)", kind,
                       drive_->home_path());
  return settings && settings->maps_version_info().is_valid() ? settings : nullptr;
}

int PackageContainer::load_package(std::unique_ptr<GridhavenPackage> package) {
  package_ = std::move(package);
  return package_->load();
}

MapContainer::MapContainer(PhoneDrive* drive) : PackageContainer(drive) {
  const TraceFn trace("Halvane::MapContainer::MapContainer");
}

MapContainer::~MapContainer() {
  const TraceFn trace("Halvane::MapContainer::~MapContainer");
}

int MapContainer::load() {
  const TraceFn trace("Halvane::MapContainer::load");
  const auto settings = usable_map_settings("map");
  if (!settings) return RC_INVALID_DRIVE;
  const int result = load_for(settings->language_id(), settings->maps_version_info(),
                              settings->maps_version_string());
  return PhoneDrive::CheckRC(result, drive_);
}

int MapContainer::kw_load(const std::wstring& language, const std::wstring& version) {
  const TraceFn trace("Halvane::MapContainer::kw_load");
  return load_for(language, VersionInfo::FromString(version), version);
}

int MapContainer::load_for(const std::wstring& language, const VersionInfo& version,
                           const std::wstring& older_version_text) {
  if (version.minor != kNewerLayout)
    return load_package(std::make_unique<Map1Package>(language, older_version_text));
  return load_package(std::make_unique<Map20Package>(language, newer_version_text(version)));
}

RegionQNRMap* MapContainer::Regions() const {
  return package() == nullptr ? nullptr : &static_cast<MapBasePackage*>(package())->Regions();
}

NaviRegionContainer::NaviRegionContainer(PhoneDrive* drive) : PackageContainer(drive) {
  const TraceFn trace("Halvane::NaviRegionContainer::NaviRegionContainer");
}

NaviRegionContainer::~NaviRegionContainer() {
  const TraceFn trace("Halvane::NaviRegionContainer::~NaviRegionContainer");
}

int NaviRegionContainer::load() {
  const TraceFn trace("Halvane::NaviRegionContainer::load");
  const auto settings = usable_map_settings("map");
  if (!settings) return RC_INVALID_DRIVE;
  return load_package(std::make_unique<NaviRegionPackage>(settings->language_id(),
                                                          settings->maps_version_string()));
}

int NaviRegionContainer::kw_load(const std::wstring& language, const std::wstring& version) {
  const TraceFn trace("Halvane::NaviRegionContainer::kw_load");
  return load_package(std::make_unique<NaviRegionPackage>(language, version));
}

VoiceContainer::VoiceContainer(PhoneDrive* drive) : PackageContainer(drive) {
  const TraceFn trace("Halvane::VoiceContainer::VoiceContainer");
}

VoiceContainer::~VoiceContainer() {
  const TraceFn trace("Halvane::VoiceContainer::~VoiceContainer");
}

int VoiceContainer::load() {
  const TraceFn trace("Halvane::VoiceContainer::load");
  const auto settings = usable_map_settings("voice");
  if (!settings) return RC_FAILED;
  const int result =
      load_for(settings->language_id(), settings->is_newer_client(), drive_->phone()->is_trl());
  return PhoneDrive::CheckRC(result, drive_);
}

int VoiceContainer::kw_load(const std::wstring& language, const std::wstring& version, bool trl) {
  const TraceFn trace("Halvane::VoiceContainer::kw_load");
  const auto parsed = parse_version(version);
  return parsed ? load_for(language, parsed->minor != 0, trl) : RC_FAILED;
}

int VoiceContainer::load_for(const std::wstring& language, bool newer_voices, bool trl) {
  if (newer_voices) return load_package(std::make_unique<Voice30Package>(language));
  return load_package(std::make_unique<Voice20Package>(language, trl));
}

bool VoiceContainer::find_voice_urlinfos(const VoiceItem& voice,
                                         std::vector<URLInfo>& entries) const {
  return package() != nullptr && package()->find_voice_urlinfos(voice, entries);
}

}  // namespace Halvane
