#pragma once

#include <optional>
#include <string>

#include "halvane/version_info.h"

namespace Halvane {

/// VersionInfo::FromString for text from outside: nothing in place of the exception.
std::optional<VersionInfo> parse_version(const std::wstring& text);

/// All four parts joined by ".", unset ones as 255.
std::wstring four_part_text(const VersionInfo& version);

}  // namespace Halvane
