/*
 * Loads "key=value" settings from a file on first use and answers lookups from memory. The
 * constructor hands the text line by line to parse_line, which fills a map under lower-case keys.
 * The lookups lower their key in the same way, and the getters answer the fallback when find has
 * nothing.
 */
#include "frame/ini_file.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "frame/local_files.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

constexpr wchar_t kFileName[] = L"hvapi.ini";

std::once_flag read_once;
HALVANE_PROCESS_WIDE std::optional<IniFile> settings_file;

}  // namespace

const IniFile* IniFile::instance() {
  // A failed read also uses up the flag, so the file is not tried again and later calls go on
  // answering null.
  std::call_once(read_once, [] {
    std::vector<char> bytes;
    if (platform_read_file(kFileName, bytes) == RC_OK) settings_file.emplace(as_text(bytes));
  });
  return settings_file ? &*settings_file : nullptr;
}

IniFile::IniFile(std::string_view content) {
  for (std::wstring line; next_line(content, line);) parse_line(line);
}

void IniFile::parse_line(std::wstring_view line) {
  if (line.starts_with(L'*') || line.starts_with(L'#') || line.starts_with(L"//")) return;
  const std::size_t equals = line.find(L'=');
  if (equals == std::wstring_view::npos) return;

  std::wstring_view value = line.substr(equals + 1);
  const bool quoted = value.starts_with(L'"');
  if (quoted) value.remove_prefix(1);
  // Key="a b" c gives a b, while key=a b gives a. Without an end mark the rest of the line is
  // taken. A repeated key overwrites the earlier value.
  settings_[to_lower(line.substr(0, equals))] = value.substr(0, value.find(quoted ? L'"' : L' '));
}

bool IniFile::find(const std::wstring& key, std::wstring& value) const {
  const auto setting = settings_.find(to_lower(key));
  if (setting == settings_.end()) return false;
  value = setting->second;
  return true;
}

std::wstring IniFile::get_string(const std::wstring& key, const std::wstring& fallback) const {
  std::wstring value;
  return find(key, value) ? value : fallback;
}

int IniFile::get_int(const std::wstring& key, int fallback) const {
  std::wstring value;
  return find(key, value) ? std::atoi(to_string(value).c_str()) : fallback;
}

void IniFile::dump() const {
  Tracer::TraceDebug("content of INI-File %s:", kFileName);
  for (const auto& [key, value] : settings_) Tracer::TraceDebug("  %s = %s", key, value);
}

int int_setting(const std::wstring& key, int fallback) {
  const IniFile* settings = IniFile::instance();
  return settings == nullptr ? fallback : settings->get_int(key, fallback);
}

}  // namespace Halvane
