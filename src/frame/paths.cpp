#include "frame/paths.h"

#include "frame/text.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr std::size_t kNone = std::wstring_view::npos;

bool starts_with_separator(std::wstring_view path) {
  return path.find_first_of(kPathSeparators) == 0;
}

}  // namespace

bool ends_with_separator(std::wstring_view path) {
  return path.ends_with(L'\\') || path.ends_with(L'/');
}

std::wstring path_combine(std::wstring first, std::wstring second) {
  if (!first.empty() && !ends_with_separator(first)) first += L'\\';
  first.append(second, starts_with_separator(second) ? 1 : 0);
  return first;
}

std::wstring directory_part(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(kPathSeparators);
  return std::wstring(path.substr(0, separator == kNone ? 0 : separator));
}

std::wstring file_name_part(std::wstring_view path) {
  return std::wstring(path.substr(path.find_last_of(kPathSeparators) + 1));
}

std::wstring file_extension(std::wstring_view path) {
  const std::size_t dot = path.rfind(L'.');
  return std::wstring(dot == kNone ? L"" : path.substr(dot + 1));
}

std::wstring base_name(std::wstring_view path) {
  const std::wstring name = file_name_part(path);
  return name.substr(0, name.rfind(L'.'));
}

bool has_extension(std::wstring_view path, std::wstring_view extension) {
  return to_lower(file_extension(path)) == extension;
}

std::optional<std::vector<std::wstring>> path_names(std::wstring_view relative_path) {
  if (relative_path.find(L'\0') != kNone) return std::nullopt;
  std::vector<std::wstring> names;
  for (std::wstring& name : tokenize(relative_path, kPathSeparators)) {
    if (name == L"..") {
      if (names.empty()) return std::nullopt;
      names.pop_back();
    } else if (name != L".") {
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::optional<std::vector<std::wstring>> path_names_below(std::wstring_view root,
                                                          std::wstring_view path) {
  if (root.empty() || path.empty()) return std::nullopt;
  while (ends_with_separator(root)) root.remove_suffix(1);
  if (!path.starts_with(root)) return std::nullopt;
  path.remove_prefix(root.size());
  if (!path.empty() && !starts_with_separator(path)) return std::nullopt;
  return path_names(path);
}

std::wstring path_key(std::wstring_view path) {
  std::wstring key;
  for (const std::wstring& name : tokenize(path, kPathSeparators)) {
    if (name == L"..") {
      key = directory_part(key);
    } else if (name != L".") {
      key += L'\\' + name;
    }
  }
  return platform::decode_utf8(platform::fold_case(platform::encode_utf8(key)));
}

bool path_lies_within(std::wstring_view inner, std::wstring_view outer) {
  return (path_key(inner) + L'\\').starts_with(path_key(outer) + L'\\');
}

bool is_http_address(std::wstring_view location) {
  return starts_with_ignoring_case(location, L"http://");
}

}  // namespace Halvane
