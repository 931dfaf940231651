#include "platform/processes.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "platform/folder.h"

namespace Halvane::platform {
namespace {

std::string process_file(std::uint32_t process_id, const char* name) {
  return "/proc/" + std::to_string(process_id) + "/" + name;
}

/// The kernel marks a file that was replaced while in use, as an upgrade does.
std::string without_deleted_mark(std::string path) {
  constexpr std::string_view kMark = " (deleted)";
  if (path.ends_with(kMark)) path.resize(path.size() - kMark.size());
  return path;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> other_process_ids() {
  Folder processes;
  std::vector<FolderEntry> entries;
  if (processes.open("/proc") || processes.list(entries)) return std::nullopt;
  std::vector<std::uint32_t> ids;
  for (const auto& [name, kind] : entries) {
    std::uint32_t id = 0;
    std::from_chars(name.data(), name.data() + name.size(), id);
    if (id != 0 && id != static_cast<std::uint32_t>(getpid())) ids.push_back(id);
  }
  std::ranges::sort(ids);
  return ids;
}

std::optional<std::string> process_program(std::uint32_t process_id) {
  std::error_code error;
  const std::string path = std::filesystem::read_symlink(process_file(process_id, "exe"), error);
  if (error) return std::nullopt;
  return without_deleted_mark(path);
}

std::error_code process_modules(std::uint32_t process_id, std::vector<std::string>& paths) {
  std::ifstream mappings(process_file(process_id, "maps"));
  if (!mappings) return last_error();
  // A line is: addresses, permissions such as "r-xp", offset, device, inode and path.
  for (std::string line; std::getline(mappings, line);) {
    const std::size_t path_start = line.find('/');
    if (path_start == std::string::npos || line[line.find(' ') + 3] != 'x') continue;
    std::string path = without_deleted_mark(line.substr(path_start));
    if (std::ranges::count(paths, path) == 0) paths.push_back(std::move(path));
  }
  return {};
}

bool is_own_module(std::string_view file_name) {
  return file_name == "libhalvane.so" || file_name.starts_with("libhalvane.so.");
}

std::string module_version(std::string_view path) {
  constexpr std::string_view kBeforeVersion = ".so.";
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t position = name.find(kBeforeVersion);
  if (position == std::string_view::npos) return {};
  return std::string(name.substr(position + kBeforeVersion.size()));
}

}  // namespace Halvane::platform
