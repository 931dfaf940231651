#pragma once

// Files and folders of the PC itself, by the library's paths. Any thread may call.

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "frame/file_content.h"
#include "platform/folder.h"

namespace Halvane {

/// RC_OK or RC_FILE_SYSTEM_FAILED.
[[nodiscard]] int platform_read_file(const std::wstring& path, std::vector<char>& bytes);

/// The bytes of a file of the PC, read when they are asked for. RC_COPY_FAILED when it cannot be
/// read.
FileContent platform_file_content(const std::wstring& path);

/// RC_OK or RC_FAILED, which leaves `size` alone.
[[nodiscard]] int platform_get_file_size(const std::wstring& path, std::uint64_t& size);

/// Also makes the folders above. RC_FAILED for an unusable path, RC_CREATE_FAILED for other
/// failures.
[[nodiscard]] int platform_create_directory(const std::wstring& path);

/// RC_OK or RC_FAILED. It removes a link and never follows it.
[[nodiscard]] int platform_delete_directory(const std::wstring& path);

/// Makes the folder `name` in this user's temporary folder. `path` is set even when that fails,
/// unless there is no temporary folder (RC_FAILED).
[[nodiscard]] int platform_get_temp_directory(const std::wstring& name, std::wstring& path);

// The log lines of the size query and of the folder creation, which volumes share with the above.
void trace_size_failure(const std::wstring& path, std::error_code error);
void trace_create_failure(const std::wstring& path, std::error_code error);

/// A local folder that is deleted, with all that it holds, when this object is.
class WorkingFolder {
 public:
  WorkingFolder() = default;
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  /// The results are those of platform_get_temp_directory. While another host of this user works in
  /// the folder of that name, one with a number behind the name is taken.
  [[nodiscard]] int create_temporary(const std::wstring& name);
  /// The results are those of platform_create_directory.
  [[nodiscard]] int create(const std::wstring& path);

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  platform::Folder claim_;
};

}  // namespace Halvane
