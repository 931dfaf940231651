#include "platform/local_path.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "platform/folder.h"
#include "platform/utf8.h"

namespace Halvane::platform {
namespace {

namespace fs = std::filesystem;

bool is_there(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::string spelling_in(const fs::path& folder_path, const std::string& name) {
  Folder folder;
  std::vector<FolderEntry> entries;
  if (is_there(folder_path / name) || folder.open(folder_path.empty() ? "." : folder_path) ||
      folder.list(entries)) {
    return name;
  }
  const std::string folded = fold_case(name);
  const auto found = std::ranges::find_if(
      entries, [&](const FolderEntry& entry) { return fold_case(entry.name) == folded; });
  return found == entries.end() ? name : found->name;
}

}  // namespace

std::string exact_native_path(std::wstring_view path) {
  std::string native = encode_utf8(path);
  // A mount point may have a backslash in its name.
  if (native.find('\\') != std::string::npos && !is_there(native))
    std::ranges::replace(native, '\\', '/');
  return native;
}

std::string native_path_in(std::wstring_view folder, std::wstring_view file_name) {
  return fs::path(native_path(folder)) / encode_utf8(file_name);
}

std::string native_path(std::wstring_view path) {
  std::string native = exact_native_path(path);
  if (is_there(native)) return native;
  fs::path spelled;
  for (const fs::path& name : fs::path(native)) spelled /= spelling_in(spelled, name);
  return spelled;
}

std::optional<std::string> absolute_path(const std::string& path) {
  std::error_code error;
  std::string absolute = fs::absolute(path, error);
  if (path.empty() || error || absolute.size() >= PATH_MAX) return std::nullopt;
  return absolute;
}

std::string normal_path(const std::string& path) {
  return fs::path(path).lexically_normal();
}

std::string nearest_existing(const std::string& path) {
  for (fs::path above = absolute_path(path).value_or(""); !above.empty();
       above = above.parent_path()) {
    std::error_code error;
    if (std::string real = fs::canonical(above, error); !error) return real;
    if (!above.has_relative_path()) break;
  }
  return {};
}

bool lies_within(const std::string& inner, const std::string& outer) {
  std::error_code error;
  for (fs::path above = fs::canonical(inner, error); !error; above = above.parent_path()) {
    if (fs::equivalent(above, outer, error)) return true;
    if (!above.has_relative_path()) break;
  }
  return false;
}

std::error_code create_native_folders(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  return error;
}

std::error_code remove_native_tree(const std::string& path) {
  fs::path tree(path);
  if (!tree.has_filename()) tree = tree.parent_path();
  Folder parent;
  if (auto error = parent.open(tree.has_parent_path() ? tree.parent_path() : ".")) return error;
  return parent.remove_tree(tree.filename());
}

std::error_code remove_native_file(const std::string& path) {
  return error_of(unlink(path.c_str()));
}

}  // namespace Halvane::platform
