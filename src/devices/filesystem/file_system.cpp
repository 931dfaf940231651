#include "devices/filesystem/file_system.h"

#include <algorithm>

#include "content/card/map_settings.h"
#include "frame/exceptions.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "http/http_client.h"
#include "transfers/unzip_progress.h"

namespace Halvane {

FileEntry::FileEntry(FileSystem& file_system, std::wstring path, bool with_size)
    : path_(std::move(path)), file_system_(&file_system) {
  if (with_size) static_cast<void>(file_system.get_directory_size(path_, size_));
}

int FileEntry::folders(std::vector<FileEntry>& folders) const {
  return file_system_->fetch_sub_directories(*this, folders);
}

int FileEntry::files(std::vector<std::wstring>& paths) const {
  return file_system_->fetch_filenames(*this, paths);
}

FileSystem::~FileSystem() = default;

StagedFiles::StagedFiles(FileSystem& file_system) : file_system_(file_system) {
  file_system_.begin_staging();
}

StagedFiles::~StagedFiles() {
  discard();
  file_system_.end_staging();
}

int StagedFiles::stage(const std::wstring& target, const std::function<bool(std::uint64_t)>& keep,
                       const FileContent& content, bool last) {
  std::unique_ptr<StagedFile> staged;
  const int result = file_system_.stage_file(target, keep, content, staged);
  if (staged) (last ? last_files_ : files_).push_back(std::move(staged));
  return result;
}

int StagedFiles::publish() {
  int result = file_system_.flush();
  std::size_t named = name_all(files_, result);
  if (result == RC_OK && !last_files_.empty()) {
    // The names of one burst may reach a FAT card in any order, and a marker before the rest.
    if (named > 0) result = file_system_.flush();
    named += name_all(last_files_, result);
  }
  discard();
  if (named == 0) return result;
  // Else the names might reach the medium only with the next job, or never.
  const int flushed = file_system_.flush();
  return result != RC_OK ? result : flushed;
}

/// Names the files in order while `result` is RC_OK, and forgets those that it named.
std::size_t StagedFiles::name_all(std::vector<std::unique_ptr<StagedFile>>& files, int& result) {
  std::size_t named = 0;
  while (result == RC_OK && named < files.size()) {
    result = file_system_.publish_file(*files[named]);
    if (result == RC_OK) ++named;
  }
  files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(named));
  return named;
}

void StagedFiles::discard() {
  for (auto* files : {&files_, &last_files_}) {
    for (const auto& staged : *files) static_cast<void>(file_system_.discard_file(*staged));
    files->clear();
  }
}

int FileSystem::get_directory_size(const std::wstring& path, std::uint64_t& size) {
  size = 0;
  return add_folder_size({*this, path}, size);
}

int FileSystem::add_folder_size(const FileEntry& folder, std::uint64_t& total) {
  std::vector<FileEntry> folders;
  if (folder.folders(folders) != RC_OK) return RC_FAILED;
  for (const FileEntry& sub_folder : folders) {
    if (add_folder_size(sub_folder, total) != RC_OK) return RC_FAILED;
  }
  std::vector<std::wstring> files;
  if (folder.files(files) != RC_OK) return RC_FAILED;
  for (const std::wstring& file : files) {
    std::uint64_t size = 0;
    if (get_file_size(file, size) != RC_OK) return RC_FAILED;
    total += size;
  }
  return RC_OK;
}

bool FileSystem::is_absent(const std::wstring& path) {
  const auto names = path_names_below(root_path(), path);
  if (!names || names->empty()) return false;
  std::wstring parent_path = root_path();
  for (const std::wstring& name : std::span(*names).first(names->size() - 1)) {
    parent_path = path_combine(parent_path, name);
  }

  const FileEntry parent(*this, parent_path);
  std::vector<FileEntry> folders;
  std::vector<std::wstring> paths;
  if (parent.folders(folders) != RC_OK || parent.files(paths) != RC_OK)
    return is_absent(parent_path);
  for (const FileEntry& folder : folders) paths.push_back(folder.path());
  const std::wstring key = path_key(path);
  const auto is_path = [&](const std::wstring& listed) { return path_key(listed) == key; };
  return std::ranges::none_of(paths, is_path);
}

int FileSystem::ok_if_absent(int result, const std::wstring& path) {
  return result != RC_OK && is_absent(path) ? RC_OK : result;
}

int FileSystem::delete_empty_directory(const std::wstring& path) {
  const FileEntry folder(*this, path);
  std::vector<FileEntry> folders;
  std::vector<std::wstring> files;
  const bool empty = folder.folders(folders) == RC_OK && folders.empty() &&
                     folder.files(files) == RC_OK && files.empty();
  return empty ? delete_directory(path) : RC_FILE_SYSTEM_FAILED;
}

int FileSystem::move_file(const std::wstring& path, const std::wstring& folder) {
  if (!file_exists(path)) return RC_FAILED;
  if (path_key(directory_part(path)) == path_key(folder)) return RC_OK;
  if (const int result = copy_to_device(path, folder); result != RC_OK) return result;
  return delete_file(path);
}

int FileSystem::move_folder(const std::wstring& source, const std::wstring& target) {
  if (path_lies_within(target, source)) return RC_FILE_SYSTEM_FAILED;
  if (const int result = create_directory(target); result != RC_OK) return result;

  const FileEntry folder(*this, source);
  std::vector<std::wstring> files;
  if (const int result = folder.files(files); result != RC_OK) return result;
  for (const std::wstring& file : files) {
    if (const int result = move_file(file, target); result != RC_OK) return result;
  }

  std::vector<FileEntry> folders;
  if (const int result = folder.folders(folders); result != RC_OK) return result;
  for (const FileEntry& sub_folder : folders) {
    int result =
        move_folder(sub_folder.path(), path_combine(target, file_name_part(sub_folder.path())));
    if (result == RC_OK) result = delete_directory(sub_folder.path());
    if (result != RC_OK) return result;
  }
  return RC_OK;
}

int FileSystem::flush() {
  return RC_OK;
}

int FileSystem::stage_file(const std::wstring& /*target*/,
                           const std::function<bool(std::uint64_t)>& /*keep*/,
                           const FileContent& /*content*/,
                           std::unique_ptr<StagedFile>& /*staged*/) {
  return RC_FAILED;
}

int FileSystem::publish_file(const StagedFile& /*staged*/) {
  return RC_FAILED;
}

int FileSystem::discard_file(const StagedFile& /*staged*/) {
  return RC_FAILED;
}

int FileSystem::unzip_archive(const std::wstring& archive, const std::wstring& /*folder*/,
                              UnzipSink& sink, std::uint64_t& bytes) {
  return extract_archive("Halvane::FileSystem::unzip_archive", archive, sink, bytes);
}

int FileSystem::extract_archive(const char* name, const std::wstring& archive, UnzipSink& sink,
                                std::uint64_t& bytes) {
  try {
    UnzipProgress extraction(sink);
    const int result = extraction.unzip(archive);
    bytes = extraction.bytes();
    return result;
  } catch (const std::exception&) {
    Tracer::TraceError("exception in %s (%s)", name, archive);
    return RC_CREATE_FAILED;
  }
}

std::unique_ptr<FileDownloader> FileSystem::create_downloader(const std::wstring& source,
                                                              NamedBy /*named_by*/,
                                                              Downloader& listener) {
  return create_file_downloader(source, listener);
}

int FileSystem::get_installed_applications(std::vector<std::wstring>& /*names*/) {
  return RC_FAILED;
}

int FileSystem::install_application(PhoneDrive& /*drive*/, const MapsUpdateInfo& /*info*/) {
  return RC_FAILED;
}

int FileSystem::update_qf(PhoneDrive& /*drive*/, const MapsUpdateInfo& /*info*/) {
  return RC_FAILED;
}

void FileSystem::initialize_mapsettings() {
  const TraceFn trace("Halvane::FileSystem::initialize_mapsettings");
  auto settings = std::make_shared<MapSettings>(*this);
  const Mutex::ScopedLock lock(&settings_mutex_);
  map_settings_ = std::move(settings);
}

void FileSystem::drop_map_settings() {
  const Mutex::ScopedLock lock(&settings_mutex_);
  map_settings_.reset();
}

std::shared_ptr<MapSettings> FileSystem::map_settings() const {
  const Mutex::ScopedLock lock(&settings_mutex_);
  return map_settings_;
}

std::shared_ptr<MapSettings> FileSystem::required_map_settings() const {
  auto settings = map_settings();
  if (!settings) throw PhoneDriveInvalidException();
  return settings;
}

bool read_lines(FileSystem& file_system, const std::wstring& path,
                std::vector<std::wstring>& lines) {
  std::vector<char> bytes;
  if (file_system.read_file(path, bytes) != RC_OK) return false;
  std::string_view rest = as_text(bytes);
  for (std::wstring line; next_line(rest, line);) lines.push_back(line);
  return true;
}

}  // namespace Halvane
