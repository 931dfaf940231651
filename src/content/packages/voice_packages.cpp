#include "content/packages/voice_packages.h"

#include <algorithm>

#include "content/packages/language_table.h"
#include "devices/filesystem/file_system.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "frame/versions.h"

namespace Halvane {
namespace {

constexpr wchar_t kOlderVoices[] = L"gridhavenvoicepkg";
constexpr wchar_t kOlderTrlVoices[] = L"gridhavenvoicepkg40";
constexpr wchar_t kNewerVoices[] = L"gridhavenvoicepkg30";
constexpr wchar_t kOlderVoiceMarker[] = L"config.xml";

bool is_skin_file(const std::wstring& path) {
  const std::wstring name = file_name_part(path);
  return starts_with_ignoring_case(name, L"skin_") && has_extension(name, L"lua");
}

void read_folder(FileSystem& file_system, const std::wstring& folder, VoiceItem& voice) {
  voice.path = folder;
  // The size is only for show; a voice that cannot be measured is still one.
  static_cast<void>(file_system.get_directory_size(folder, voice.size));
}

}  // namespace

bool is_voice_marker(const std::wstring& path) {
  return is_skin_file(path) || equals_ignoring_case(file_name_part(path), kOlderVoiceMarker);
}

void trace_voice_item(const VoiceItem& voice) {
  if (!Tracer::is_enabled(Tracer::LEVEL_DEBUG)) return;
  Tracer::TraceDebug("ID=%d; name='%s'; valid=%s; version=%s; lang-id=%s; size=%I64d; path=%s",
                     voice.ID, voice.name, true_or_false(voice.valid), voice.version.ToString(),
                     voice.lang_id, voice.size, voice.path);
}

VoiceBasePackage::VoiceBasePackage(PackageRequest request) : GridhavenPackage(std::move(request)) {
  const TraceFn trace("Halvane::VoiceBasePackage::VoiceBasePackage");
}

VoiceBasePackage::~VoiceBasePackage() {
  const TraceFn trace("Halvane::VoiceBasePackage::~VoiceBasePackage");
}

const URLInfo* VoiceBasePackage::find_urlinfo_for_language(const std::wstring& code,
                                                           const std::vector<URLInfo>& catalog) {
  const auto found = std::ranges::find_if(catalog, [&](const URLInfo& info) {
    return equals_ignoring_case(base_name(info.url()), code);
  });
  return found == catalog.end() ? nullptr : &*found;
}

template <typename Predicate>
const ServerRecord* VoiceBasePackage::find_record(Predicate matches) const {
  const auto found = std::ranges::find_if(records().records, matches);
  return found == records().records.end() ? nullptr : &*found;
}

template <typename Predicate>
void VoiceBasePackage::append_entries(std::vector<URLInfo>& entries, Predicate matches) {
  for (const ServerRecord& record : records().records) {
    if (matches(record)) entries.push_back(make_urlinfo(record));
  }
}

Voice20Package::Voice20Package(std::wstring language, bool trl)
    : VoiceBasePackage({trl ? kOlderTrlVoices : kOlderVoices, std::move(language)}), trl_(trl) {
  const TraceFn trace("Halvane::Voice20Package::Voice20Package");
}

Voice20Package::~Voice20Package() {
  const TraceFn trace("Halvane::Voice20Package::~Voice20Package");
}

bool Voice20Package::read_local_voice(FileSystem& file_system, const std::wstring& folder,
                                      VoiceItem& voice, const std::vector<URLInfo>& catalog) {
  const std::wstring name = file_name_part(folder);
  if (!LanguageTable::find(name, voice.lang_id)) {
    Tracer::TraceDebug("non-voice folder found: %s", folder);
    return false;
  }
  voice.name = name;
  if (const URLInfo* info = find_urlinfo_for_language(voice.lang_id, catalog)) {
    voice.ID = info->id();
    voice.name = info->name();
  }
  voice.valid = file_system.file_exists(path_combine(folder, kOlderVoiceMarker));
  read_folder(file_system, folder, voice);
  return true;
}

int Voice20Package::load() {
  const TraceFn trace("Halvane::Voice20Package::load");
  const int result = ServerBasePackage::load();
  if (result == RC_OK || !trl_) return result;
  set_name(kOlderVoices);
  return ServerBasePackage::load();
}

URLInfo Voice20Package::make_urlinfo(const ServerRecord& record) {
  return make_entry(record, {.id = record.id, .parent_id = record.parent_id, .idid = record.id});
}

const ServerRecord* Voice20Package::find_voice_record(const VoiceItem& voice) const {
  return find_record([&](const ServerRecord& record) { return record.url == voice.name; });
}

bool Voice20Package::find_voice_urlinfos(const VoiceItem& voice, std::vector<URLInfo>& entries) {
  // An empty code would match every record that has none.
  if (voice.lang_id.empty()) return true;
  append_entries(entries, [&](const ServerRecord& record) {
    return equals_ignoring_case(record.get_attribute(L"lang"), voice.lang_id);
  });
  return true;
}

Voice30Package::Voice30Package(std::wstring language, std::wstring version, std::wstring os)
    : VoiceBasePackage({kNewerVoices, std::move(language), std::move(version), std::move(os)}) {
  const TraceFn trace("Halvane::Voice30Package::Voice30Package");
}

Voice30Package::~Voice30Package() {
  const TraceFn trace("Halvane::Voice30Package::~Voice30Package");
}

int Voice30Package::read_local_voice(FileSystem& file_system, const std::wstring& folder,
                                     VoiceItem& voice) {
  std::vector<std::wstring> files;
  if (const int result = FileEntry(file_system, folder).files(files); result != RC_OK)
    return result;
  const auto skin_file = std::ranges::find_if(files, is_skin_file);
  if (skin_file == files.end()) return RC_OK;

  std::vector<std::wstring> lines;
  if (!read_lines(file_system, *skin_file, lines)) return RC_FILE_SYSTEM_FAILED;
  std::map<std::wstring, std::wstring> skin;
  parse_key_values(lines, skin, L"=");
  const auto version_text = skin.find(L"audio_files_version");
  const auto id = skin.find(L"id");
  if (version_text == skin.end() || id == skin.end()) return RC_OK;
  const auto version = parse_version(trim(version_text->second, L"\""));
  if (!version) return RC_OK;

  voice.version = *version;
  voice.voice_id = trim(id->second, L"\"");
  voice.valid = true;
  read_folder(file_system, folder, voice);
  return RC_OK;
}

URLInfo Voice30Package::make_urlinfo(const ServerRecord& record) {
  return make_entry(record, {.id = record.id,
                             .parent_id = record.parent_id,
                             .idid = record.id,
                             .version = record.get_attribute(L"Ver")});
}

const ServerRecord* Voice30Package::find_voice_record(const VoiceItem& voice) const {
  return find_record([&](const ServerRecord& record) {
    return to_lower(record.get_attribute(L"type")) == L"voice" &&
           record.get_attribute(L"voiceid") == voice.voice_id;
  });
}

bool Voice30Package::find_voice_urlinfos(const VoiceItem& voice, std::vector<URLInfo>& entries) {
  if (voice.version.is_valid()) {
    append_entries(entries, [&](const ServerRecord& record) {
      return record.get_attribute(L"voiceid") == voice.voice_id;
    });
    return true;
  }
  std::wstring language = voice.lang_id;
  if (language.empty() && !LanguageTable::find(voice.name, language)) {
    Tracer::TraceError("voice %s not found", voice.name);
    return false;
  }
  append_entries(entries, [&](const ServerRecord& record) {
    return record.get_attribute(L"lang") == language;
  });
  return true;
}

void Voice30Package::complete_voice_items(std::vector<VoiceItem>& voices) const {
  const TraceFn trace("Halvane::Voice30Package::complete_voice_items", &RC_OK);
  for (VoiceItem& voice : voices) {
    if (const ServerRecord* record = find_voice_record(voice)) {
      voice.lang_id = record->get_attribute(L"lang");
      voice.name = record->url;
    }
  }
}

}  // namespace Halvane
