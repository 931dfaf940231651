#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Halvane::platform {

/// The first proxy that the user's settings name for `url`, as a URL; empty for a direct
/// connection, and nothing when the settings cannot be asked. Fetching and running a configuration
/// script may take long, and a script server that never answers would hold the caller for good:
/// `give_up` is asked about ten times a second meanwhile, and once it says so the caller gets
/// nothing at once while the look-up ends on its own.
std::optional<std::string> system_proxy(const std::string& url,
                                        const std::function<bool()>& give_up);

}  // namespace Halvane::platform
