#include "content/version/layout_move.h"

#include "content/card/card_layout.h"
#include "content/card/map_settings.h"
#include "devices/filesystem/file_system.h"
#include "frame/exceptions.h"
#include "frame/paths.h"
#include "frame/text.h"

namespace Halvane {
namespace {

constexpr const wchar_t* kQuotaFileName = QuotaFile::kPlaces.back();

bool has_private_diskcache(const MapSettings& settings) {
  return contains(to_lower(settings.diskcache_folder()), L"private");
}

}  // namespace

LayoutMove::LayoutMove(FileSystem& file_system)
    : file_system_(file_system),
      cities_(below_root(kStandardCitiesFolder)),
      diskcache_(below_root(kStandardDiskcacheFolder)),
      quota_file_(below_root(kQuotaFileName)),
      journal_(path_combine(cities_, L".layout-move")) {}

std::wstring LayoutMove::below_root(const std::wstring& relative_path) const {
  return path_combine(file_system_.root_path(), relative_path);
}

bool LayoutMove::is_due(FileSystem& file_system) {
  const auto settings = file_system.required_map_settings();
  // That release of the application knows no other layout.
  if (!has_private_diskcache(*settings) || settings->qf_version() == VersionInfo(1, 1, 1, 1))
    return false;
  std::uint64_t size = 0;
  return file_system.get_directory_size(LayoutMove(file_system).cities_, size) != RC_OK ||
         size == 0;
}

bool LayoutMove::is_unfinished(FileSystem& file_system) {
  return file_system.file_exists(LayoutMove(file_system).journal_);
}

int LayoutMove::run() {
  if (const auto settings = file_system_.required_map_settings();
      has_private_diskcache(*settings)) {
    if (const int result = switch_settings(settings->quota_file()); result != RC_OK) return result;
    if (exception_barrier([&] { file_system_.initialize_mapsettings(); }) != RC_OK)
      return RC_INVALID_DRIVE;
  }
  int result = RC_OK;
  try {
    result = move_content(QuotaFile(file_system_, journal_));
  } catch (const PhoneDriveInvalidException&) {
    return RC_FAILED;
  }
  if (result == RC_OK) result = copy_file(quota_file_, diskcache_);
  if (result == RC_OK) result = file_system_.flush();
  if (result == RC_OK) result = remove_file(journal_);
  return result == RC_OK ? file_system_.flush() : result;
}

int LayoutMove::switch_settings(const QuotaFile& old_settings) {
  if (const int result = file_system_.create_directory(diskcache_); result != RC_OK) return result;
  QuotaFile journal = old_settings;
  journal.path = journal_;
  if (!journal.write()) return RC_FAILED;

  const std::wstring old_config =
      path_combine(below_root(old_settings.diskcache), ConfigFile::kFileName);
  if (const int result = copy_file(old_config, diskcache_); result != RC_OK) return result;
  if (const int result = file_system_.flush(); result != RC_OK) return result;

  QuotaFile new_settings = old_settings;
  new_settings.path = quota_file_;
  new_settings.diskcache = kStandardDiskcacheFolder;
  new_settings.cachedats = new_settings.voicefiles = new_settings.ttffiles = kStandardCitiesFolder;
  new_settings.set_client_version(old_settings.client_version());
  if (!new_settings.write()) return RC_FAILED;

  // These places hide the root's file. Backwards, so that a stale one never takes over in between.
  for (auto place = QuotaFile::kPlaces.rbegin() + 1; place != QuotaFile::kPlaces.rend(); ++place) {
    if (const int result = remove_file(below_root(*place)); result != RC_OK) return result;
  }
  return file_system_.flush();
}

int LayoutMove::move_content(const QuotaFile& old_settings) {
  const std::wstring old_diskcache = below_root(old_settings.diskcache);
  const std::wstring old_voices = below_root(old_settings.voicefiles);
  const std::wstring old_fonts = below_root(old_settings.ttffiles);
  if (path_lies_within(diskcache_, old_diskcache)) return RC_OK;
  const auto is_own_folder = [&](const std::wstring& folder) {
    return is_outside_cities(folder) && path_key(folder) != path_key(old_diskcache);
  };

  // The old settings files must not come along and replace the new ones.
  int result = remove_file(path_combine(old_diskcache, ConfigFile::kFileName));
  if (result == RC_OK) result = remove_file(path_combine(old_diskcache, kQuotaFileName));
  // Voices and fonts go first, since they may lie inside the disk cache.
  if (result == RC_OK && is_own_folder(old_voices)) result = move_voices(old_voices, old_diskcache);
  if (result == RC_OK && is_own_folder(old_fonts)) result = move_files(old_fonts, cities_);
  return result == RC_OK ? merge_folder(old_diskcache, diskcache_) : result;
}

/// False also for the root, which a quota file without the folder gives.
bool LayoutMove::is_outside_cities(const std::wstring& folder) const {
  return !path_lies_within(folder, cities_) && !path_lies_within(cities_, folder);
}

int LayoutMove::move_voices(const std::wstring& folder, const std::wstring& old_diskcache) {
  std::vector<FileEntry> voices;
  int result = file_system_.ok_if_absent(FileEntry(file_system_, folder).folders(voices), folder);
  for (const FileEntry& voice : voices) {
    if (result != RC_OK || path_lies_within(old_diskcache, voice.path())) continue;
    result = merge_folder(voice.path(), path_combine(cities_, file_name_part(voice.path())));
  }
  return result == RC_OK ? move_files(folder, cities_) : result;
}

int LayoutMove::merge_folder(const std::wstring& source, const std::wstring& target) {
  if (!file_system_.directory_exists(target)) return file_system_.move_folder(source, target);

  std::vector<FileEntry> folders;
  int result = file_system_.ok_if_absent(FileEntry(file_system_, source).folders(folders), source);
  for (const FileEntry& folder : folders) {
    if (result == RC_OK)
      result = merge_folder(folder.path(), path_combine(target, file_name_part(folder.path())));
  }
  if (result == RC_OK) result = move_files(source, target);
  // What the listings do not show stays where it is, and its folder with it.
  if (result == RC_OK) static_cast<void>(file_system_.delete_empty_directory(source));
  return result;
}

int LayoutMove::move_files(const std::wstring& source, const std::wstring& target) {
  std::vector<std::wstring> files;
  int result = file_system_.ok_if_absent(FileEntry(file_system_, source).files(files), source);
  for (const std::wstring& file : files) {
    if (result == RC_OK) result = move_file(file, target);
  }
  return result;
}

/// "cities" was empty when the move began, so a file that is there already came later and wins.
int LayoutMove::move_file(const std::wstring& path, const std::wstring& target_folder) {
  std::uint64_t size = 0;
  const std::wstring target = path_combine(target_folder, file_name_part(path));
  const bool superseded = file_system_.file_exists(target) &&
                          file_system_.get_file_size(target, size) == RC_OK && size > 0;
  return superseded ? remove_file(path) : file_system_.move_file(path, target_folder);
}

int LayoutMove::copy_file(const std::wstring& source, const std::wstring& target_folder) {
  std::vector<char> bytes;
  if (const int result = file_system_.read_file(source, bytes); result != RC_OK) return result;
  return file_system_.write_file(path_combine(target_folder, file_name_part(source)), bytes, true);
}

int LayoutMove::remove_file(const std::wstring& path) {
  return file_system_.ok_if_absent(file_system_.delete_file(path), path);
}

}  // namespace Halvane
