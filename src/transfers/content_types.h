#pragma once

#include <string>

namespace Halvane {

/// The content type with which the server sends files of a lower-case extension; empty for any.
std::wstring content_type_for_extension(std::wstring_view extension);

/// The same for the extension of a path or URL, in any case.
std::wstring content_type_of(const std::wstring& path);

bool is_zip_content_type(std::wstring_view content_type);

}  // namespace Halvane
