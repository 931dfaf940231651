/*
 * Reads, measures, creates and deletes local files and folders by wrapping the platform calls and
 * turning their errors into result codes. The functions take the library's wide paths and convert
 * them to native ones just before use. WorkingFolder builds on them: it remembers the path that it
 * made and deletes the folder in its destructor. For a temporary folder it also holds a lock, so
 * that two hosts do not work in the same one.
 */
#include "frame/local_files.h"

#include <array>

#include "frame/exceptions.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "platform/file.h"
#include "platform/local_path.h"
#include "platform/user_folders.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr char kGetFileSize[] = "Halvane::platform_get_file_size";
constexpr char kCreateDirectory[] = "Halvane::platform_create_directory";

}  // namespace

void trace_size_failure(const std::wstring& path, std::error_code error) {
  Tracer::TraceError("%s: OpenFile() for %s returned with error: %d", kGetFileSize, path,
                     error.value());
}

void trace_create_failure(const std::wstring& path, std::error_code error) {
  Tracer::TraceError("%s: SHCreateDirectoryEx(%s) returned with %d", kCreateDirectory, path,
                     error.value());
}

FileContent platform_file_content(const std::wstring& path) {
  // The path is copied into the function, which may run long after the caller's string is gone.
  // Each run opens the file anew and so starts at its first byte.
  return [path](const WriteBlock& write) {
    platform::File file;
    if (file.open(platform::native_path(path))) return RC_COPY_FAILED;
    std::array<char, 64 * 1024> block;
    for (std::size_t count = 0;;) {
      if (file.read(block, count)) return RC_COPY_FAILED;
      // A count of 0 is the end of the file, so an empty file answers RC_OK without a call of
      // `write`.
      if (count == 0) return RC_OK;
      if (const int result = write(std::span(block).first(count)); result != RC_OK) return result;
    }
  };
}

int platform_read_file(const std::wstring& path, std::vector<char>& bytes) {
  platform::File file;
  return file.open(platform::native_path(path)) || file.read_all(bytes) ? RC_FILE_SYSTEM_FAILED
                                                                        : RC_OK;
}

int platform_get_file_size(const std::wstring& path, std::uint64_t& size) {
  platform::File file;
  if (const auto error = file.open(platform::native_path(path))) {
    trace_size_failure(path, error);
    return RC_FAILED;
  }
  if (const auto error = file.size(size)) {
    Tracer::TraceError("%s: GetFileSizeEx() for %s returned with error: %d", kGetFileSize, path,
                       error.value());
    return RC_FAILED;
  }
  return RC_OK;
}

int platform_create_directory(const std::wstring& path) {
  ResultTrace trace(kCreateDirectory);
  const auto absolute = platform::absolute_path(platform::native_path(path));
  if (!absolute) return trace.leave(RC_FAILED);
  if (const auto error = platform::create_native_folders(*absolute)) {
    trace_create_failure(path, error);
    return trace.leave(RC_CREATE_FAILED);
  }
  return trace.leave(RC_OK);
}

int platform_delete_directory(const std::wstring& path) {
  return platform::remove_native_tree(platform::native_path(path)) ? RC_FAILED : RC_OK;
}

int platform_get_temp_directory(const std::wstring& name, std::wstring& path) {
  const auto temporary = platform::temporary_folder();
  if (!temporary) return RC_FAILED;
  path = path_combine(platform::decode_utf8(*temporary), name);
  return platform_create_directory(path);
}

WorkingFolder::~WorkingFolder() {
  if (!path_.empty()) best_effort([&] { return platform_delete_directory(path_); });
}

int WorkingFolder::create_temporary(const std::wstring& name) {
  constexpr int kMaxHosts = 100;
  for (int number = 1; number <= kMaxHosts; ++number) {
    std::wstring path;
    const int result = platform_get_temp_directory(
        number == 1 ? name : name + L'-' + std::to_wstring(number), path);
    const std::string native = platform::native_path(path);
    // The order matters: open, lock, then check that the path still leads to the locked folder,
    // since its former owner may have deleted it before the lock was gained.
    const bool taken =
        result == RC_OK && (claim_.open(native) || !claim_.try_lock() || !claim_.is_at(native));
    if (taken) continue;
    // Set only now, so that the destructor never deletes a folder that another host has claimed. A
    // failed creation ends the search here too, with its own result; only a taken folder leads on
    // to the next name, from name-2 up to name-100.
    path_ = path;
    return result;
  }
  return RC_CREATE_FAILED;
}

int WorkingFolder::create(const std::wstring& path) {
  // Set before the attempt, so that the destructor also tries to remove what a failed creation
  // left behind.
  path_ = path;
  return platform_create_directory(path_);
}

}  // namespace Halvane
