#include "content/card/quota_file.h"

#include <algorithm>

#include "content/card/card_layout.h"
#include "content/card/client_version_table.h"
#include "devices/filesystem/file_system.h"
#include "frame/exceptions.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "frame/versions.h"

namespace Halvane {
namespace {

using Values = std::map<std::wstring, std::wstring>;

constexpr std::uint64_t kDefaultQuota = 0x600000;
constexpr wchar_t kFormat[] = L"QF";

Values parse_lines(const std::vector<std::wstring>& lines) {
  Values values;
  for (const std::wstring& line : lines) {
    const auto [key, value] = split_first(line, L":");
    values[key] = trim_left(value, L" ");
  }
  return values;
}

std::wstring required_value(const Values& values, const std::wstring& key) {
  const auto found = values.find(key);
  if (found == values.end()) throw MissingKeyException(key);
  return found->second;
}

std::wstring optional_value(const Values& values, const std::wstring& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::wstring() : found->second;
}

/// Cuts at the last such mark, so that reading a rewritten file cuts nothing more.
std::wstring without_drive_letter(const std::wstring& folder) {
  const std::size_t position = folder.rfind(L":\\");
  return position == std::wstring::npos ? folder : folder.substr(position + 2);
}

}  // namespace

QuotaFile::QuotaFile(FileSystem& file_system)
    : path(path_combine(file_system.root_path(), kPlaces.back())),
      cachedats(kStandardCitiesFolder),
      diskcache(kStandardDiskcacheFolder),
      voicefiles(kStandardCitiesFolder),
      ttffiles(kStandardCitiesFolder),
      voice_mode(L"Tamsel"),
      languageID(L"10"),
      quota(kDefaultQuota),
      file_system_(&file_system),
      client_version_(1, 2, 0, 0),
      has_client_version_(true) {}

QuotaFile::QuotaFile(FileSystem& file_system, std::wstring file_path)
    : path(std::move(file_path)), file_system_(&file_system) {
  std::vector<std::wstring> lines;
  if (!read_lines(file_system, path, lines)) throw PhoneDriveInvalidException();
  // write() drops these, and what is checked here must be what it would store.
  for (std::wstring& line : lines) std::erase(line, L'\r');
  if (!(read(lines) || read_legacy(lines)) || !folders_stay_on_drive()) {
    throw PhoneDriveInvalidException();
  }
  if (!client_version_.is_valid())
    client_version_ = ClientVersionTable::version_for_client(client_id);
}

bool QuotaFile::read(const std::vector<std::wstring>& lines) {
  const Values values = parse_lines(lines);
  try {
    if (required_value(values, L"format") != kFormat) return false;
    client_id = required_value(values, L"client_id");
    from_wstring(required_value(values, L"quota"), quota);
    const std::wstring version = optional_value(values, L"client_version");
    has_client_version_ = !version.empty();
    if (tokenize(version, L".").size() == 4) client_version_ = VersionInfo::FromString(version);
  } catch (const MissingKeyException&) {
    return false;
  } catch (const ConversionFailedException&) {
    return false;
  }
  cachedats = optional_value(values, L"cachedats");
  diskcache = optional_value(values, L"diskcache");
  voicefiles = optional_value(values, L"voicefiles");
  map_version = optional_value(values, L"map_version");
  voice_mode = optional_value(values, L"voice_mode");
  languageID = optional_value(values, L"languageID");
  build = optional_value(values, L"build");
  ttffiles = without_drive_letter(optional_value(values, L"ttffiles"));
  return true;
}

/// The older form is one line: the quota, ";" and the disk-cache folder.
bool QuotaFile::read_legacy(const std::vector<std::wstring>& lines) {
  if (lines.size() != 1) return false;
  const auto [quota_text, folder] = split_first(lines.front(), L";");
  const auto bytes = parse_number<std::uint64_t>(quota_text);
  if (!bytes) return false;
  quota = *bytes;
  diskcache = folder;
  collapse_repeated(diskcache, L'\\');
  client_id = L"R27";
  voicefiles = contains(diskcache, L"20001f66")
                   ? L"private\\20001f66\\settings"
                   : diskcache.substr(0, diskcache.find(L"\\diskcache"));
  return true;
}

bool QuotaFile::folders_stay_on_drive() const {
  return std::ranges::all_of(std::array{&cachedats, &diskcache, &voicefiles, &ttffiles},
                             [](const std::wstring* folder) {
                               // After a rewrite the folder is read without its leading spaces.
                               return path_names(*folder) && path_names(trim_left(*folder, L" "));
                             });
}

bool QuotaFile::write() const {
  const TraceFn trace("Halvane::QuotaFile::write");
  std::wstring text;
  const auto add = [&](const wchar_t* key, std::wstring value) {
    // A line break in a value from the server would add keys of its own.
    std::erase_if(value,
                  [](wchar_t character) { return character == L'\n' || character == L'\r'; });
    text += key + (L':' + value) + L'\n';
  };
  add(L"format", kFormat);
  add(L"client_id", client_id);
  add(L"voice_mode", voice_mode);
  add(L"quota", std::to_wstring(quota));
  add(L"diskcache", diskcache);
  add(L"voicefiles", voicefiles);
  add(L"cachedats", cachedats);
  if (!map_version.empty()) add(L"map_version", map_version);
  if (!languageID.empty()) add(L"languageID", languageID);
  if (!ttffiles.empty()) add(L"ttffiles", ttffiles);
  if (has_client_version_ && client_version_.is_valid())
    add(L"client_version", four_part_text(client_version_));
  if (!build.empty()) add(L"build", build);

  const int result = file_system_->write_file(path, file_text(text), true);
  if (result != RC_OK)
    Tracer::TraceError("%s write file (%s) failed with error code %d", trace.name(), path, result);
  return result == RC_OK;
}

void QuotaFile::set_client_version(const VersionInfo& version) {
  if (!version.is_valid()) return;
  client_version_ = version;
  has_client_version_ = true;
}

std::optional<QuotaFile> QuotaFile::find_quota_file(FileSystem& file_system) {
  for (const wchar_t* place : kPlaces) {
    const std::wstring path = path_combine(file_system.root_path(), place);
    try {
      if (file_system.file_exists(path)) return QuotaFile(file_system, path);
    } catch (const PhoneDriveInvalidException&) {
      // It does not hide a readable file at a later place.
    }
  }
  return std::nullopt;
}

std::optional<QuotaFile> QuotaFile::create_quota_file(FileSystem& target, const QuotaFile& source) {
  const TraceFn trace("Halvane::QuotaFile::create_quota_file");
  QuotaFile copy = source;
  copy.file_system_ = &target;
  copy.path = QuotaFile(target).path;
  copy.has_client_version_ = true;

  const std::wstring& folder = target.root_path();
  if (const int result = target.directory_exists(folder) ? RC_OK : target.create_directory(folder);
      result != RC_OK) {
    Tracer::TraceError("%s create directory (%s) failed (%d)", trace.name(), folder, result);
    return std::nullopt;
  }
  if (!copy.write()) {
    Tracer::TraceError("%s qf->write(%s) failed.", trace.name(), copy.path);
    return std::nullopt;
  }
  return copy;
}

}  // namespace Halvane
