#include "content/card/city_index_manager.h"

#include <tinyxml.h>

#include "content/card/card_layout.h"
#include "content/protocol/xml.h"
#include "devices/filesystem/file_system.h"
#include "frame/exceptions.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"

namespace Halvane {
namespace {

constexpr char kLoad[] = "Halvane::CityIndexManager::load";

TiXmlElement& add_element(TiXmlNode& parent, const char* name) {
  return *parent.InsertEndChild(TiXmlElement(name))->ToElement();
}

}  // namespace

CityIndexManager::CityIndexManager(FileSystem& file_system) : file_system_(file_system) {
  const TraceFn trace("Halvane::CityIndexManager::CityIndexManager");
  const auto settings = file_system.map_settings();
  if (!settings) return;
  const CardLayout card(file_system.root_path(), *settings);
  folder_ = card.cityindex_list;
  file_ = path_combine(folder_, L"cityindex.xml");
  cityindexes_folder_ = card.cityindexes;
  load();
}

CityIndexManager::~CityIndexManager() {
  const TraceFn trace("Halvane::CityIndexManager::~CityIndexManager");
  if (modified_) best_effort([&] { return save(); });
}

bool CityIndexManager::load() {
  const TraceFn trace(kLoad);
  unread_ = false;
  if (!file_system_.file_exists(file_) && file_system_.is_absent(file_)) return true;
  std::vector<char> bytes;
  if (const int result = file_system_.read_file(file_, bytes); result != RC_OK) {
    Tracer::TraceError("%s: error while reading xml file (%d)", kLoad, result);
    unread_ = true;
    return false;
  }
  TiXmlDocument document;
  if (std::string error; !parse_xml(bytes, document, error)) {
    Tracer::TraceError("%s: error while parsing xml file: %s", kLoad, error);
    return false;
  }
  return load(document);
}

bool CityIndexManager::load(const TiXmlDocument& document) {
  const TraceFn trace(kLoad);
  const TiXmlElement* root = document.FirstChildElement("cityindexlist");
  if (root == nullptr) {
    Tracer::TraceError("%s: error getting rootelement of cityindex xml", kLoad);
    return false;
  }
  std::map<std::uint32_t, CityIndexEntry> listed;
  for (const auto* index = root->FirstChildElement("cityindex"); index != nullptr;
       index = index->NextSiblingElement()) {
    CityIndexEntry entry{attribute_text(*index, "name"), attribute_text(*index, "version"), {}};
    for (const auto* folder = index->FirstChildElement("folder"); folder != nullptr;
         folder = folder->NextSiblingElement()) {
      entry.folders.insert(attribute_text(*folder, "name"));
    }
    listed[parse_number<std::uint32_t>(attribute_text(*index, "id")).value_or(0)] =
        std::move(entry);
  }
  // What was noted while the file could not be read joins what it lists, as if read first.
  for (auto& [id, noted] : entries_) {
    if (const auto found = listed.find(id); found != listed.end()) {
      found->second.folders.merge(noted.folders);
    } else {
      listed.emplace(id, std::move(noted));
    }
  }
  entries_ = std::move(listed);
  return true;
}

std::string CityIndexManager::print() const {
  TiXmlDocument document;
  document.InsertEndChild(TiXmlDeclaration("1.0", "ASCII", ""));
  TiXmlElement& root = add_element(document, "cityindexlist");
  for (const auto& [id, entry] : entries_) {
    TiXmlElement& index = add_element(root, "cityindex");
    index.SetAttribute("name", file_text(entry.name).c_str());
    index.SetAttribute("version", file_text(entry.version).c_str());
    index.SetAttribute("id", static_cast<int>(id));
    for (const std::wstring& folder : entry.folders) {
      add_element(index, "folder").SetAttribute("name", file_text(folder).c_str());
    }
  }
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  document.Accept(&printer);
  return {printer.CStr(), printer.Size()};
}

bool CityIndexManager::save() {
  const TraceFn trace("Halvane::CityIndexManager::save");
  if (unread_) load();
  if (unread_ || file_.empty()) return false;
  // A failure shows in the write.
  if (!file_system_.directory_exists(folder_))
    static_cast<void>(file_system_.create_directory(folder_));
  if (file_system_.write_file(file_, print(), true) != RC_OK) return false;
  modified_ = false;
  return true;
}

void CityIndexManager::add_folder(const URLInfo& info, const std::wstring& target) {
  std::wstring folder;
  for (const std::wstring& name : path_names_below(cityindexes_folder_, directory_part(target))
                                      .value_or(std::vector<std::wstring>())) {
    folder = path_combine(folder, name);
  }
  const auto [entry, is_new] =
      entries_.try_emplace(info.id(), CityIndexEntry{info.name(), info.version(), {}});
  if (is_new) {
    Tracer::TraceInfo("%s: new cityindex '%s' with id %d found",
                      "Halvane::CityIndexManager::add_folder", info.name(), info.id());
  }
  if (entry->second.folders.insert(folder).second) modified_ = true;
}

}  // namespace Halvane
