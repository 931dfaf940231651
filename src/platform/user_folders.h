#pragma once

#include <optional>
#include <string>

namespace Halvane::platform {

// Both folders belong to this user alone. They are made when missing; when something else has
// taken the name, the answer is nothing.

/// For working files, below TMPDIR.
std::optional<std::string> temporary_folder();

/// For objects that this user's processes share: below XDG_RUNTIME_DIR, else the temporary folder.
std::optional<std::string> runtime_folder();

}  // namespace Halvane::platform
