#pragma once

#include <optional>
#include <string>

namespace Halvane::platform {

/// The first proxy that the user's settings name for `url`, as a URL; empty for a direct
/// connection, and nothing when the settings cannot be asked. It may block while a script is
/// fetched and run.
std::optional<std::string> system_proxy(const std::string& url);

}  // namespace Halvane::platform
