// Voices and speed-camera files.

#include <algorithm>

#include "content/card/card_layout.h"
#include "content/card/map_settings.h"
#include "content/card/maps_bucket.h"
#include "content/packages/voice_packages.h"
#include "devices/filesystem/file_system.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "transfers/delete_package.h"
#include "transfers/download_package.h"

namespace Halvane {
namespace {

/// A voice whose deletion stops half-way must still be listed, or nothing would remove the rest.
void add_voice_folder(DeletePackage& package, const std::wstring& folder, std::uint64_t size = 0) {
  package.add_item(DeletePackage::DeleteKind::Folder, folder, size);
  package.delete_last(is_voice_marker);
}

int add_all_except(DeletePackage& package, const FileEntry& folder,
                   const std::set<std::wstring>& keep) {
  const std::wstring inside = path_key(folder.path()) + L'\\';
  if (const auto kept = keep.lower_bound(inside);
      kept == keep.end() || !kept->starts_with(inside)) {
    add_voice_folder(package, folder.path());
    return RC_OK;
  }
  std::vector<std::wstring> files;
  std::vector<FileEntry> folders;
  int result = folder.files(files);
  if (result == RC_OK) result = folder.folders(folders);
  for (const std::wstring& file : files) {
    if (!keep.contains(path_key(file))) package.add_file(file);
  }
  for (const FileEntry& sub_folder : folders) {
    if (result == RC_OK) result = add_all_except(package, sub_folder, keep);
  }
  return result;
}

/// A folder that fails again while the drive answers, one that we may not enter for instance, is
/// simply no voice. Only a drive that does not answer cuts the scan short.
int read_newer_voice(FileSystem& file_system, const FileEntry& parent, const FileEntry& folder,
                     VoiceItem& voice) {
  if (Voice30Package::read_local_voice(file_system, folder.path(), voice) == RC_OK) return RC_OK;
  std::vector<FileEntry> folders;
  const int result = parent.folders(folders);
  if (result == RC_OK)
    static_cast<void>(Voice30Package::read_local_voice(file_system, folder.path(), voice));
  return result;
}

URLInfo speedcam_entry(const ServerRecord& record, const std::wstring& language) {
  const auto md5 = record.attributes.find(L"md5");
  return {record.url,
          record.get_attribute(L"file"),
          record.get_attribute(L"version"),
          L"",
          L"safetyspot",
          language,
          md5 == record.attributes.end() ? L"" : md5->second,
          0,
          0,
          record.id,
          record.parent_id,
          0,
          {}};
}

}  // namespace

int MapsBucket::read_voices() {
  ResultTrace trace("Halvane::MapsBucket::read_voices");
  if (voices_) return trace.leave(check(RC_OK));
  std::vector<VoiceItem> voices;
  const int result = CollectVoices(voices);
  if (result == RC_OK) voices_ = std::move(voices);
  return trace.leave(result);
}

int MapsBucket::CollectVoices(std::vector<VoiceItem>& voices) {
  ResultTrace trace("Halvane::MapsBucket::CollectVoices");
  if (const int result = check(RC_OK); result != RC_OK) return trace.leave(result);
  const bool newer_voices = file_system_.required_map_settings()->maps_version_info().minor >= 1;
  const FileEntry voice_folder(file_system_, CardLayout(file_system_).voices);
  std::vector<FileEntry> folders;
  int result = check(file_system_.ok_if_absent(voice_folder.folders(folders), voice_folder.path()));

  for (auto folder = folders.begin(); result == RC_OK && folder != folders.end(); ++folder) {
    VoiceItem voice;
    if (newer_voices) {
      result = read_newer_voice(file_system_, voice_folder, *folder, voice);
    } else {
      Voice20Package::read_local_voice(file_system_, folder->path(), voice, *drive_.URLCatalog());
    }
    if (voice.valid) voices.push_back(std::move(voice));
    result = check(result);
  }
  return trace.leave(result);
}

int MapsBucket::GetVoicesList(const VoiceBasePackage& package, std::vector<VoiceItem>& voices) {
  ResultTrace trace("Halvane::MapsBucket::GetVoicesList");
  if (!file_system_.has_map_settings()) return trace.leave(RC_OK);
  int result = ensure_initialized();
  if (result == RC_OK) result = read_voices();
  if (result != RC_OK) return trace.leave(result);

  package.complete_voice_items(*voices_);
  voices = *voices_;
  Tracer::TraceDebug("%d voices found:", voices.size());
  std::ranges::for_each(voices, trace_voice_item);
  return trace.leave(RC_OK);
}

int MapsBucket::delete_voice(const VoiceItem& voice) {
  ResultTrace trace("Halvane::MapsBucket::delete_voice");
  if (!file_system_.has_map_settings()) return trace.leave(RC_OK);
  // The item comes from the host and may be another card's, or made up: the voices share their
  // folder with the disk cache.
  if (const int result = read_voices(); result != RC_OK) return trace.leave(result);
  const bool is_listed = std::ranges::any_of(*voices_, [&](const VoiceItem& listed) {
    return path_key(listed.path) == path_key(voice.path);
  });
  if (!is_listed && !file_system_.is_absent(voice.path)) {
    Tracer::TraceError("%s: %s is no voice of this drive", trace.name(), voice.path);
    return trace.leave(RC_FAILED);
  }
  DeletePackage package(drive_);
  add_voice_folder(package, voice.path, voice.size);
  const int result = package.delete_all();
  if (result != RC_OK) voices_.reset();
  if (voices_) {
    std::erase_if(*voices_, [&](const VoiceItem& listed) {
      return path_key(listed.path) == path_key(voice.path);
    });
  }
  return trace.leave(result);
}

int MapsBucket::delete_voice_except(const VoiceItem& voice, const std::set<std::wstring>& keep) {
  voices_.reset();
  DeletePackage package(drive_);
  if (const int result = add_all_except(package, {file_system_, voice.path}, keep); result != RC_OK)
    return result;
  return package.empty() ? RC_OK : package.delete_all();
}

int MapsBucket::add_voices_to_delete(DeletePackage& package) {
  ResultTrace trace("Halvane::MapsBucket::add_voices_to_delete");
  if (const int result = read_voices(); result != RC_OK) return trace.leave(result);
  for (const VoiceItem& voice : *voices_) add_voice_folder(package, voice.path);
  return trace.leave(RC_OK);
}

int MapsBucket::delete_all_voices() {
  ResultTrace trace("Halvane::MapsBucket::delete_all_voices");
  if (!file_system_.has_map_settings()) return trace.leave(RC_OK);
  DeletePackage package(drive_);
  const int result = add_voices_to_delete(package);
  return trace.leave(result == RC_OK ? run_and_measure(package) : result);
}

int MapsBucket::read_speedcam_local() {
  ResultTrace trace("Halvane::MapsBucket::read_speedcam_local");
  if (speedcam_files_) return trace.leave(RC_OK);
  const FileEntry folder(file_system_, CardLayout(file_system_).speedcams);
  std::vector<std::wstring> paths;
  if (const int result = check(file_system_.ok_if_absent(folder.files(paths), folder.path()));
      result != RC_OK) {
    return trace.leave(result);
  }
  speedcam_files_.emplace();
  for (const std::wstring& path : paths) {
    if (SpeedcamFile file; SpeedcamPkg::parse_speedcam_file(path, file))
      speedcam_files_->push_back(std::move(file));
  }
  return trace.leave(RC_OK);
}

void MapsBucket::load_speedcam_pkg() {
  const TraceFn trace("Halvane::MapsBucket::load_speedcam_pkg");
  if (!speedcam_package_ || speedcam_package_->load_result() != RC_OK)
    speedcam_package_.emplace(drive_.language_id());
}

bool MapsBucket::has_speedcam_update(const SpeedcamFile& local, ServerRecord& record) const {
  ResultTrace trace("Halvane::MapsBucket::has_speedcam_update");
  SpeedcamFile offered;
  const bool is_newer =
      speedcam_package_->find_update(local, offered, record) && local.version < offered.version;
  return trace.leave(is_newer ? 1 : 0) != 0;
}

int MapsBucket::UpdateSpeedcam() {
  ResultTrace trace("Halvane::MapsBucket::UpdateSpeedcam");
  if (const auto settings = file_system_.required_map_settings(); !settings->is_newer_client()) {
    Tracer::TraceError("invalid version (%s) for speedcam update",
                       settings->qf_version().ToString());
    return trace.leave(RC_OK);
  }
  if (const int result = read_speedcam_local(); result != RC_OK) return trace.leave(result);
  if (speedcam_files_->empty()) {
    Tracer::TraceInfo("no speedcam file found. nothing to update");
    return trace.leave(RC_OK);
  }

  load_speedcam_pkg();
  DownloadPackage package(drive_);
  for (const SpeedcamFile& local : *speedcam_files_) {
    ServerRecord record;
    if (!has_speedcam_update(local, record)) continue;
    const URLInfo entry = speedcam_entry(record, speedcam_package_->language());
    Tracer::TraceInfo("speedcam update found. local version:%s server version:%s file:%s",
                      local.version.ToString(), entry.version(), entry.url());
    package.add_replacement({entry},
                            [this, path = local.path](const DownloadPackage::StoredFiles& stored) {
                              if (stored.latest.empty()) return RC_SERVER_FAILED;
                              if (stored.all.contains(path_key(path))) return RC_OK;
                              const int result = file_system_.delete_file(path);
                              return result == RC_OK ? file_system_.flush() : result;
                            });
  }
  return trace.leave(package.items().empty() ? speedcam_package_->load_result()
                                             : package.download());
}

}  // namespace Halvane
