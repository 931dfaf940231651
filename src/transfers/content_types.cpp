#include "transfers/content_types.h"

#include "frame/paths.h"
#include "frame/text.h"

namespace Halvane {
namespace {

constexpr std::wstring_view kZip = L"application/zip";

constexpr std::pair<std::wstring_view, std::wstring_view> kContentTypes[] = {
    {L"zip", kZip},
    {L"cdt", L"image/x-coreldrawtemplate"},
    {L"xml", L"application/xml"},
    {L"exe", L"application/x-msdos-program"},
    {L"sis", L"application/vnd.symbian.install"}};

}  // namespace

std::wstring content_type_for_extension(std::wstring_view extension) {
  for (const auto& [known, type] : kContentTypes) {
    if (known == extension) return std::wstring(type);
  }
  return {};
}

std::wstring content_type_of(const std::wstring& path) {
  return content_type_for_extension(to_lower(file_extension(path)));
}

bool is_zip_content_type(std::wstring_view content_type) {
  return content_type == kZip;
}

}  // namespace Halvane
