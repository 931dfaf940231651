#pragma once

#include <string>

#include "halvane/export.h"

namespace Halvane {

/// Decodes UTF-8, whatever the locale. The result ends before the first invalid byte.
HALVANE_API std::wstring to_wstring(std::string text);

/// Encodes as UTF-8, whatever the locale. The result ends before the first invalid character.
HALVANE_API std::string to_string(const std::wstring& text);

/// Joins two path parts with "\", unless the first is empty or ends in a separator. One leading
/// separator of the second part is dropped.
HALVANE_API std::wstring path_combine(std::wstring first, std::wstring second);

HALVANE_API bool is_little_endian();

}  // namespace Halvane
