#pragma once

// The library's paths are wide texts in which "\" and "/" both separate. Nothing here touches a
// file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/text.h"

namespace Halvane {

inline constexpr std::wstring_view kPathSeparators = L"\\/";

bool ends_with_separator(std::wstring_view path);

/// What stands before the last separator; empty when there is none.
std::wstring directory_part(std::wstring_view path);
/// What stands after the last separator.
std::wstring file_name_part(std::wstring_view path);
/// What stands after the last "." of the whole path; empty when there is none.
std::wstring file_extension(std::wstring_view path);
/// The file name without its last extension.
std::wstring base_name(std::wstring_view path);
/// `extension` must be in lower case; the path's may be in any.
bool has_extension(std::wstring_view path, std::wstring_view extension);

/// The names along a relative path, with "." and ".." worked out. Nothing when it climbs above
/// where it starts, or holds a NUL.
std::optional<std::vector<std::wstring>> path_names(std::wstring_view relative_path);
/// The same for what follows `root` in `path`; nothing also when `path` does not start there.
std::optional<std::vector<std::wstring>> path_names_below(std::wstring_view root,
                                                          std::wstring_view path);

/// The same text for all paths that name one file of a card.
std::wstring path_key(std::wstring_view path);
/// Whether, on a card, `inner` is `outer` or lies below it.
bool path_lies_within(std::wstring_view inner, std::wstring_view outer);

bool is_http_address(std::wstring_view location);

}  // namespace Halvane
