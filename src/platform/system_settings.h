#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Halvane::platform {

/// A value of Tandrel's machine settings: /etc/tandrel/api.conf, or the file that TANDREL_CONFIG
/// names.
std::optional<std::string> tandrel_setting(std::string_view key);

/// The same for a number; 0 when the value is missing or is none.
std::uint32_t tandrel_number(std::string_view key);

/// A number from halvane/internet.conf in the user's configuration folder.
[[nodiscard]] std::error_code read_internet_setting(std::string_view key, std::uint32_t& value);

}  // namespace Halvane::platform
