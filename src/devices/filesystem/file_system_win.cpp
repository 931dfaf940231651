#include "devices/filesystem/file_system_win.h"

#include "devices/usb/usb_manager.h"
#include "frame/cancel_flag.h"
#include "frame/local_files.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "platform/local_path.h"
#include "platform/utf8.h"
#include "platform/volumes.h"

namespace Halvane {
namespace {

using platform::FileKind;
using Missing = platform::ConfinedFolder::Missing;

int result_of(std::error_code error, int failure = RC_FILE_SYSTEM_FAILED) {
  return error ? failure : RC_OK;
}

struct StagedInTree : StagedFile {
  explicit StagedInTree(platform::StagingArea::StagedFile staged) : file(std::move(staged)) {}
  platform::StagingArea::StagedFile file;
};

/// A relative root is fixed now, so that the drive does not move with the current directory.
std::string native_root(const std::wstring& root) {
  return platform::absolute_path(platform::exact_native_path(root)).value_or("");
}

}  // namespace

int FileSystemWin::initialize() {
  return UsbManager::start() ? RC_OK : RC_FAILED;
}

int FileSystemWin::finalize() {
  return UsbManager::stop() ? RC_OK : RC_FAILED;
}

FileSystemWin::FileSystemWin(std::wstring mount_point)
    : FileSystemWin(std::move(mount_point), CONNECTION_MASS_STORAGE) {}

FileSystemWin::FileSystemWin(std::wstring root, ConnectionType connection_type)
    : FileSystem(connection_type),
      root_(std::move(root)),
      tree_(native_root(root_),
            connection_type == CONNECTION_MASS_STORAGE ? Missing::Fail : Missing::Create),
      staging_(tree_,
               [this](std::error_code error) {
                 Tracer::TraceWarning(
                     "the list of folders with hidden files on %s stays as it is (%d)", root_,
                     error.value());
               }),
      read_only_(query_read_only()) {}

bool FileSystemWin::query_read_only() const {
  const bool is_volume = connection_type() == CONNECTION_MASS_STORAGE;
  const std::string path =
      is_volume ? tree_.native_root() : platform::nearest_existing(tree_.native_root());
  platform::VolumeSpace space{};
  if (const auto error = platform::volume_space(path, space)) {
    Tracer::TraceError("error (%d) from GetVolumeInformation", error.value());
    return true;
  }
  return space.read_only;
}

void FileSystemWin::set_online(bool online) {
  FileSystem::set_online(online);
  if (online) return;
  tree_.forget_volume();
  staging_.forget_folders();
}

void FileSystemWin::begin_batch() {
  tree_.remember_names();
  staging_.begin_job();
}

void FileSystemWin::end_batch() {
  staging_.end_job();
  tree_.forget_names();
}

void FileSystemWin::reconnect(const FileSystem& fresh) {
  read_only_ = fresh.is_read_only();
  tree_.tie_to_volume();
}

bool FileSystemWin::has_same_root(const FileSystem& other) const {
  // One relative path can name two folders, when the current directory has changed in between.
  const auto* folder = dynamic_cast<const FileSystemWin*>(&other);
  return FileSystem::has_same_root(other) && folder != nullptr &&
         folder->tree_.native_root() == tree_.native_root();
}

template <typename Operation>
std::error_code FileSystemWin::at(const std::wstring& path, Operation operation) const {
  const auto names = path_names_below(root_, path);
  if (!names) return make_error_code(std::errc::permission_denied);
  Route route;
  route.reserve(names->size());
  for (const std::wstring& name : *names) route.push_back(platform::encode_utf8(name));
  return operation(route);
}

std::error_code FileSystemWin::status(const std::wstring& path, platform::FileStatus& status) {
  const auto error = at(path, [&](const Route& route) { return tree_.status(route, status); });
  return !error && status.kind == FileKind::Other ? make_error_code(std::errc::invalid_argument)
                                                  : error;
}

int FileSystemWin::list(const FileEntry& folder, FileKind kind, std::vector<std::wstring>& paths) {
  paths.clear();
  std::vector<platform::FolderEntry> entries;
  if (at(folder.path(), [&](const Route& route) { return tree_.list(route, entries); }))
    return RC_FAILED;
  for (const platform::FolderEntry& entry : entries) {
    const bool hidden = kind == FileKind::Folder && entry.name.starts_with('.');
    // No card can hold a name with a backslash, and as a path it would lead somewhere else.
    if (entry.kind != kind || hidden || entry.name.find('\\') != std::string::npos) continue;
    paths.push_back(path_combine(folder.path(), platform::decode_utf8(entry.name)));
  }
  return RC_OK;
}

int FileSystemWin::fetch_sub_directories(const FileEntry& folder, std::vector<FileEntry>& folders) {
  std::vector<std::wstring> paths;
  const int result = list(folder, FileKind::Folder, paths);
  folders.clear();
  for (std::wstring& path : paths) folders.emplace_back(*this, std::move(path));
  return result;
}

int FileSystemWin::fetch_filenames(const FileEntry& folder, std::vector<std::wstring>& paths) {
  return list(folder, FileKind::File, paths);
}

int FileSystemWin::get_file_size(const std::wstring& path, std::uint64_t& size) {
  platform::FileStatus found;
  auto error = status(path, found);
  if (!error && found.kind != FileKind::File) error = make_error_code(std::errc::is_a_directory);
  if (error) {
    trace_size_failure(path, error);
    return RC_FILE_SYSTEM_FAILED;
  }
  size = found.size;
  return RC_OK;
}

int FileSystemWin::get_directory_size(const std::wstring& path, std::uint64_t& size) {
  return result_of(at(path, [&](const Route& route) { return tree_.visible_size(route, size); }));
}

int FileSystemWin::get_time(const std::wstring& path, FileTime& time) {
  platform::FileStatus found;
  if (status(path, found)) return RC_FILE_SYSTEM_FAILED;
  time = {found.created, found.accessed, found.written};
  return RC_OK;
}

int FileSystemWin::read_file(const std::wstring& path, std::vector<char>& bytes) {
  return result_of(at(path, [&](const Route& route) { return tree_.read_file(route, bytes); }));
}

bool FileSystemWin::exists(const std::wstring& path, FileKind kind) {
  platform::FileStatus found;
  return !ends_with_separator(path) && !status(path, found) && found.kind == kind;
}

bool FileSystemWin::file_exists(const std::wstring& path) {
  return exists(path, FileKind::File);
}

bool FileSystemWin::directory_exists(const std::wstring& path) {
  return exists(path, FileKind::Folder);
}

bool FileSystemWin::is_absent(const std::wstring& path) {
  platform::FileStatus found;
  return status(path, found) == std::errc::no_such_file_or_directory && !status(root_, found);
}

int FileSystemWin::write_file(const std::wstring& path, std::span<const char> bytes,
                              bool overwrite) {
  constexpr char kName[] = "Halvane::FileSystemWin::write_file";
  if (!overwrite && file_exists(path)) {
    Tracer::TraceError("%s file %s already exists; overwrite not allowed", kName, path);
    return RC_FAILED;
  }
  bool created = false;
  const auto error = at(path, [&](const Route& route) {
    return tree_.replace_file(route, [&](platform::File& file) {
      created = true;
      return file.write(bytes);
    });
  });
  if (error && !created) Tracer::TraceError("%s unable to create stream for '%s'", kName, path);
  if (error && created)
    Tracer::TraceError("%s unable to write file '%s' (0x%X)", kName, path, error.value());
  return result_of(error, RC_CREATE_FAILED);
}

int FileSystemWin::copy_to_device(const std::wstring& local_file, const std::wstring& folder) {
  platform::File source;
  if (folder.empty() || source.open(platform::native_path(local_file))) return RC_COPY_FAILED;
  const auto error = at(path_combine(folder, file_name_part(local_file)), [&](const Route& route) {
    return tree_.replace_file(route, [&](platform::File& file) { return file.copy_from(source); });
  });
  return result_of(error, RC_COPY_FAILED);
}

int FileSystemWin::create_directory(const std::wstring& path) {
  const auto error = at(path, [&](const Route& route) { return tree_.create_folders(route); });
  if (error) trace_create_failure(path, error);
  return result_of(error);
}

int FileSystemWin::delete_file(const std::wstring& path) {
  return result_of(at(path, [&](const Route& route) { return tree_.remove_file(route); }));
}

int FileSystemWin::delete_directory(const std::wstring& path) {
  return result_of(at(path, [&](const Route& route) { return tree_.remove_tree(route); }));
}

int FileSystemWin::delete_empty_directory(const std::wstring& path) {
  return result_of(at(path, [&](const Route& route) { return tree_.remove_empty_folder(route); }));
}

std::error_code FileSystemWin::move(const std::wstring& from, const std::wstring& to,
                                    FileKind kind) {
  return at(from, [&](const Route& source) {
    return at(to, [&](const Route& target) { return tree_.move(source, target, kind); });
  });
}

int FileSystemWin::rename_file(const std::wstring& path, const std::wstring& new_name,
                               bool overwrite) {
  ResultTrace trace("Halvane::FileSystemWin::rename_file");
  const std::wstring target = path_combine(directory_part(path), new_name);
  if (!overwrite && file_exists(target)) {
    Tracer::TraceError("%s file %s can't be renamed. Target %s already exists", trace.name(), path,
                       new_name);
    return trace.leave(RC_TARGET_EXISTS);
  }
  const auto error = move(path, target, FileKind::File);
  if (error)
    Tracer::TraceError("%s (%s --> %s) failed (%d)", trace.name(), path, new_name, error.value());
  return trace.leave(result_of(error));
}

int FileSystemWin::move_file(const std::wstring& path, const std::wstring& folder) {
  return result_of(move(path, path_combine(folder, file_name_part(path)), FileKind::File));
}

int FileSystemWin::move_folder(const std::wstring& source, const std::wstring& target) {
  return result_of(move(source, target, FileKind::Folder));
}

int FileSystemWin::stage_file(const std::wstring& target,
                              const std::function<bool(std::uint64_t)>& keep,
                              const FileContent& content, std::unique_ptr<StagedFile>& staged) {
  platform::StagingArea::Target found;
  if (at(target, [&](const Route& route) { return staging_.look_up(route, found); }))
    return RC_FILE_SYSTEM_FAILED;
  if (found.exists && found.status.kind != FileKind::File) return RC_COPY_FAILED;
  if (found.exists && keep && keep(found.status.size)) return RC_OK;

  int result = RC_OK;
  platform::StagingArea::StagedFile file;
  const auto error = staging_.stage(
      found,
      [&](platform::File& written) {
        result = content([&](std::span<const char> block) {
          return written.write(block) ? RC_COPY_FAILED : RC_OK;
        });
        return result == RC_OK ? std::error_code() : make_error_code(std::errc::io_error);
      },
      file);
  if (error && result == RC_OK) result = RC_COPY_FAILED;
  if (result == RC_OK) staged = std::make_unique<StagedInTree>(std::move(file));
  return result;
}

int FileSystemWin::publish_file(const StagedFile& staged) {
  return result_of(staging_.publish(static_cast<const StagedInTree&>(staged).file));
}

int FileSystemWin::discard_file(const StagedFile& staged) {
  return result_of(staging_.discard(static_cast<const StagedInTree&>(staged).file));
}

void FileSystemWin::remove_leftovers() {
  if (const auto error = staging_.remove_leftovers([] { return cancel_flag.is_set(); }))
    Tracer::TraceWarning("hidden files of an earlier run stay on %s (%d)", root_, error.value());
}

int FileSystemWin::flush() {
  return result_of(staging_.sync());
}

std::uint64_t FileSystemWin::total_space_bytes() {
  platform::VolumeSpace space{};
  return has_vanished() || platform::volume_space(tree_.native_root(), space) ? kUnknownSize
                                                                              : space.total_bytes;
}

std::uint64_t FileSystemWin::free_space_bytes() {
  platform::VolumeSpace space{};
  return has_vanished() || platform::volume_space(tree_.native_root(), space) ? kUnknownSize
                                                                              : space.free_bytes;
}

}  // namespace Halvane
