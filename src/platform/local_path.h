#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Halvane::platform {

/// The system's form of one of the library's paths: UTF-8, "/" for "\", and each name that exists
/// spelled as it is on the disk.
std::string native_path(std::wstring_view path);

/// The same with every name spelled as given: for what is going to be overwritten or emptied, where
/// a neighbour that differs only in case is somebody else's.
std::string exact_native_path(std::wstring_view path);

/// The native path for a new file in a folder that exists.
std::string native_path_in(std::wstring_view folder, std::wstring_view file_name);

// The rest take native paths.

/// Nothing for the empty path and for one that is too long.
std::optional<std::string> absolute_path(const std::string& path);

/// With "." and ".." worked out from the text alone.
std::string normal_path(const std::string& path);

/// The real path of the file, or of the nearest folder above it that exists.
std::string nearest_existing(const std::string& path);

/// Whether `inner` is `outer` or lies below it, however links and mounts lead to the two. False
/// when either does not exist.
bool lies_within(const std::string& inner, const std::string& outer);

/// Also makes the folders above; one that exists is no failure.
[[nodiscard]] std::error_code create_native_folders(const std::string& path);
[[nodiscard]] std::error_code remove_native_tree(const std::string& path);
[[nodiscard]] std::error_code remove_native_file(const std::string& path);

}  // namespace Halvane::platform
