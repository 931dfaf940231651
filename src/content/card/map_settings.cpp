#include "content/card/map_settings.h"

#include "devices/filesystem/file_system.h"
#include "frame/exceptions.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "frame/versions.h"

namespace Halvane {
namespace {

std::wstring config_path(const FileSystem& file_system, const QuotaFile& quota_file) {
  return path_combine(path_combine(file_system.root_path(), quota_file.diskcache),
                      ConfigFile::kFileName);
}

QuotaFile read_quota_file(FileSystem& file_system) {
  Tracer::TraceDebug("creating MapSettings object for drive %s", file_system.root_path());
  auto quota_file = QuotaFile::find_quota_file(file_system);
  if (!quota_file) throw PhoneDriveInvalidException();
  return std::move(*quota_file);
}

ConfigFile read_config_file(FileSystem& file_system, const QuotaFile& quota_file) {
  const std::wstring path = config_path(file_system, quota_file);
  try {
    return {file_system, path};
  } catch (const PhoneDriveInvalidException&) {
    // This one release of the application leaves the file to us.
    if (quota_file.client_version() != VersionInfo(1, 3, 15, 0)) throw;
    // A file that merely failed to be read still holds the card's true version.
    if (std::vector<char> bytes;
        file_system.ok_if_absent(file_system.read_file(path, bytes), path) != RC_OK)
      throw;
    return {file_system, path, VersionInfo(0, 1, 18, 0)};
  }
}

}  // namespace

MapSettings::MapSettings(FileSystem& file_system)
    : MapSettings(file_system, TraceFn("Halvane::MapSettings::MapSettings")) {}

MapSettings::MapSettings(FileSystem& file_system, const TraceFn& /*trace*/)
    : quota_file_(read_quota_file(file_system)),
      config_(read_config_file(file_system, quota_file_)) {
  Tracer::TraceDebug("MapSettings object for drive %s created successfully",
                     file_system.root_path());
  Tracer::TraceDebug(
      "qf: client-id=%s\n client-version=%s \ndiskcache=%s\n voice_path=%s\n language-id=%s",
      quota_file_.client_id, quota_file_.client_version().ToString(), quota_file_.diskcache,
      quota_file_.voicefiles, quota_file_.languageID);
  Tracer::TraceDebug("config: map-version=%s, diskcache-size=%llu",
                     four_part_text(config_.version()), config_.diskcache_size());
}

QuotaFile MapSettings::quota_file() const {
  const Mutex::ScopedLock lock(&mutex_);
  return quota_file_;
}

std::wstring MapSettings::cities_folder() const {
  // A separator at the end does not make the disk cache its own parent.
  std::wstring diskcache = diskcache_folder();
  while (ends_with_separator(diskcache)) diskcache.pop_back();
  return directory_part(diskcache);
}

std::wstring MapSettings::language_id() const {
  const std::wstring number = read(&QuotaFile::languageID);
  return number.empty() ? number : (number.size() == 1 ? L"l0" : L"l") + number;
}

VersionInfo MapSettings::qf_version() const {
  const Mutex::ScopedLock lock(&mutex_);
  return quota_file_.client_version();
}

MapsappVersionInfo MapSettings::mapsapp_version() const {
  MapsappVersionInfo version(qf_version());
  if (version.is_valid()) MapsappVersionInfo::parse_build_string(build(), version);
  return version;
}

bool MapSettings::is_newer_client() const {
  return qf_version() >= VersionInfo(1, 3, 0, 0);
}

bool MapSettings::is_trl_client() const {
  return contains(to_lower(client_id()), L"trl");
}

bool MapSettings::replace_quota_file(const QuotaFile& changed) {
  if (!changed.write()) return false;
  quota_file_ = changed;
  return true;
}

bool MapSettings::update_qf(const VersionInfo& version, const std::wstring& client_id,
                            const std::wstring& build) {
  constexpr std::wstring_view kBuildPrefix = L"build:";
  const Mutex::ScopedLock lock(&mutex_);
  QuotaFile changed = quota_file_;
  if (!client_id.empty()) changed.client_id = client_id;
  changed.set_client_version(version);
  changed.build =
      build.substr(starts_with_ignoring_case(build, kBuildPrefix) ? kBuildPrefix.size() : 0);

  const bool same = changed.client_id == quota_file_.client_id &&
                    changed.client_version() == quota_file_.client_version() &&
                    changed.build == quota_file_.build;
  if (!same) return replace_quota_file(changed);
  // A version that was only implied by the client id is now known, and the next write records it.
  quota_file_ = changed;
  return true;
}

bool MapSettings::set_voice_folder(const std::wstring& folder) {
  const Mutex::ScopedLock lock(&mutex_);
  if (quota_file_.voicefiles == folder) return true;
  QuotaFile changed = quota_file_;
  changed.voicefiles = folder;
  return replace_quota_file(changed);
}

VersionInfo MapSettings::maps_version_info() const {
  const Mutex::ScopedLock lock(&mutex_);
  return config_.version();
}

std::wstring MapSettings::maps_version() const {
  const VersionInfo version = maps_version_info();
  return version.minor != 0 ? four_part_text(version) : format_version(version);
}

std::wstring MapSettings::server_map_version() const {
  const Mutex::ScopedLock lock(&mutex_);
  return format_version(server_map_version_);
}

int MapSettings::set_maps_version(const VersionInfo& version) {
  const Mutex::ScopedLock lock(&mutex_);
  // What the server said holds even when the card cannot record it.
  server_map_version_ = version;
  return config_.set_version(version);
}

int MapSettings::set_diskcache_size(std::uint64_t size) {
  const Mutex::ScopedLock lock(&mutex_);
  return config_.set_diskcache_size(size);
}

bool MapSettings::needs_h_suffix() const {
  const std::wstring id = client_id();
  return id != L"R27" && id != L"KRV_1.0W" && id != L"KRV_1.1W" && !is_newer_client();
}

std::wstring MapSettings::format_version(const VersionInfo& version) const {
  std::wstring text = four_part_text(version);
  if (version.fourth == 0) text.erase(text.rfind(L'.'));
  return needs_h_suffix() ? text + L'h' : text;
}

int MapSettings::copy_to_target(FileSystem& target) const {
  ResultTrace trace("Halvane::MapSettings::copy_to_target");
  try {
    const auto copy = QuotaFile::create_quota_file(target, quota_file());
    if (!copy) {
      Tracer::TraceError("%s unable to create quota file on target %s", trace.name(),
                         target.root_path());
      return trace.leave(RC_FILE_SYSTEM_FAILED);
    }
    const ConfigFile written(target, config_path(target, *copy), maps_version_info());
    return trace.leave(RC_OK);
  } catch (const Exception& exception) {
    Tracer::TraceError("%s exception: %s", trace.name(), exception.what());
    return trace.leave(RC_FAILED);
  }
}

}  // namespace Halvane
