#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Halvane::platform {

/// The ids of the running processes other than this one, ascending.
std::optional<std::vector<std::uint32_t>> other_process_ids();

/// The path of a process's program; nothing when this user may not look at the process.
std::optional<std::string> process_program(std::uint32_t process_id);

/// Appends the paths of the files whose code a process has loaded, each once.
[[nodiscard]] std::error_code process_modules(std::uint32_t process_id,
                                              std::vector<std::string>& paths);

/// Whether a module's file name is that of this library, in any version.
bool is_own_module(std::string_view file_name);

/// The dotted version that a module carries in its file name; empty when it has none.
std::string module_version(std::string_view path);

}  // namespace Halvane::platform
