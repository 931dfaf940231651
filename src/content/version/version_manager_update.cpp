// The version check and the update.

#include "content/card/card_layout.h"
#include "content/card/map_settings.h"
#include "content/card/maps_bucket.h"
#include "content/version/layout_move.h"
#include "content/version/version_manager.h"
#include "devices/filesystem/file_system.h"
#include "frame/ini_file.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "frame/versions.h"

namespace Halvane {
namespace {

/// Not a failure, and never leaves this file: the card has a new map version and needs its header.
constexpr int kVersionChanged = 0x8001;

/// A check has no general failure: it says that nothing usable came of it.
int as_check_result(int result) {
  return result == RC_FAILED ? RC_SERVER_FAILED : result;
}

/// The setting "MapMapVersion", "from->to", lets a tester pretend that the server wants another
/// version.
void apply_version_mapping(VersionInfo& requested) {
  const IniFile* settings = IniFile::instance();
  const std::wstring mapping =
      settings == nullptr ? L"" : settings->get_string(L"MapMapVersion", L"");
  const std::size_t arrow = mapping.find(L"->");
  if (arrow == std::wstring::npos) return;
  const std::wstring from = mapping.substr(0, arrow);
  const std::wstring to = mapping.substr(arrow + 2);
  if (VersionInfo::FromString(from) != requested) return;
  requested = VersionInfo::FromString(to);
  Tracer::TraceInfo("map version changed from %s to %s", from, to);
}

}  // namespace

int VersionManager::update_map_version(bool force) {
  ResultTrace trace("Halvane::VersionManager::update_map_version");
  Tracer::TraceInfo("%s force_update=%s", trace.name(), true_or_false(force));
  if (!file_system_.has_map_settings()) {
    Tracer::TraceError("try to load package of empty maps drive (%s)", file_system_.root_path());
    return trace.leave(RC_FAILED);
  }
  // A move that was cut short is finished in any case: until then the phone misses some of its
  // maps.
  if (force || LayoutMove::is_unfinished(file_system_)) {
    if (const int result = move_diskcache(); result != RC_OK) return trace.leave(result);
  }
  const CardLayout card(file_system_);
  bool need_header = file_system_.file_exists(card.check_server_marker) ||
                     !file_system_.file_exists(card.cachedat_header);

  int result = Check_version(force);
  if (result == kVersionChanged) {
    need_header = true;
    result = RC_OK;
  }
  if (result == RC_OK && !force && check_private_layout())
    result = as_check_result(move_diskcache());
  if (result != RC_OK) return trace.leave(result);
  return trace.leave(need_header ? refresh_cached_files() : RC_OK);
}

int VersionManager::refresh_cached_files() const {
  const int result = download_cachedat_header();
  // The phone manages without the tree, and a marker that stays only costs another fetch.
  static_cast<void>(download_category_tree());
  if (result == RC_OK)
    static_cast<void>(file_system_.delete_file(CardLayout(file_system_).check_server_marker));
  return result;
}

int VersionManager::Check_version(bool force) {
  ResultTrace trace("Halvane::VersionManager::Check_version");
  Tracer::TraceInfo("%s force_update=%s", trace.name(), true_or_false(force));
  const auto settings = file_system_.required_map_settings();
  if (const VersionInfo client = settings->qf_version(); client.is_valid()) {
    Tracer::TraceInfo("client version: %s", four_part_text(client));
    client_version_ = client;
  }
  const VersionInfo installed = settings->maps_version_info();
  if (installed.is_valid()) {
    Tracer::TraceInfo("map version: %s", four_part_text(installed));
    setVersion(installed);
  }

  VersionInfo requested;
  if (const int result = GetServerVersion(requested); result != RC_OK)
    return trace.leave(as_check_result(result));
  apply_version_mapping(requested);
  Tracer::TraceInfo("server requests: %s", four_part_text(requested));

  if (!installed.is_valid()) {
    const int result = UpdateToVersion(requested);
    return trace.leave(result == RC_OK ? kVersionChanged : result);
  }
  Check_major_minor_or_better_feature(installed, requested);
  if (installed >= requested) return trace.leave(RC_OK);
  return trace.leave(force ? UpdateMapsVersion(requested) : RC_MAP_UPDATE_AVAILABLE);
}

/// A drive that lags a whole line behind is first offered the newest version of its own line.
void VersionManager::Check_major_minor_or_better_feature(const VersionInfo& current,
                                                         VersionInfo& target) const {
  const TraceFn trace("Halvane::VersionManager::Check_major_minor_or_better_feature");
  std::vector<VersionInfo> features;
  const bool lags = current.major < target.major || current.minor < target.minor;
  if (!lags || GetFeatureVersion(features) != RC_OK) return;

  std::uint32_t best = current.third;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const VersionInfo& feature = features[i];
    Tracer::TraceInfo("%s %d/%d %s", trace.name(), i, features.size(), feature.ToString());
    if (feature.major == current.major && feature.minor == current.minor && feature.third > best) {
      best = feature.third;
      target = feature;
    }
  }
}

/// The version is recorded last: once the card has it, no later run repeats the steps before.
int VersionManager::UpdateMapsVersion(const VersionInfo& version) {
  ResultTrace trace("Halvane::VersionManager::UpdateMapsVersion");
  Tracer::TraceInfo("update to version: %s", four_part_text(version));
  const auto bucket = drive_.maps_bucket();
  int result = bucket->delete_all();
  if (result == RC_OK) result = bucket->create_diskcache();
  if (result == RC_OK && version.minor > 0) result = move_qf_voice();
  if (result == RC_OK) result = UpdateToVersion(version);
  // A card that could not take its new version says so; the server is not to blame.
  return trace.leave(result == RC_OK ? kVersionChanged : result);
}

int VersionManager::UpdateToVersion(const VersionInfo& version) {
  ResultTrace trace("Halvane::VersionManager::UpdateToVersion");
  server_version_ = version;
  drive_.reset_drive_info();
  return trace.leave(setVersion(version));
}

int VersionManager::move_qf_voice() {
  ResultTrace trace("Halvane::VersionManager::move_qf_voice");
  const std::wstring folder = path_combine(kStandardDiskcacheFolder, L"voices");
  return trace.leave(file_system_.required_map_settings()->set_voice_folder(folder)
                         ? RC_OK
                         : RC_FILE_SYSTEM_FAILED);
}

bool VersionManager::check_private_layout() const {
  return LayoutMove::is_unfinished(file_system_) || LayoutMove::is_due(file_system_);
}

int VersionManager::move_diskcache() {
  Tracer::TraceInfo("move_diskcache( ) called");
  if (!check_private_layout()) return RC_OK;
  // What the drive knows of the card goes by the old paths.
  drive_.reset_drive_info();
  const int result = LayoutMove(file_system_).run();
  drive_.reset_drive_info();
  return result;
}

}  // namespace Halvane
