#include "platform/confined_folder.h"

#include <unistd.h>

#include "platform/local_path.h"
#include "platform/utf8.h"

namespace Halvane::platform {
namespace {

// A file that replaces another is written under this name and then renamed. There is only the one
// name, so the leftover of a killed run goes away with the next write into its folder.
constexpr const char* kPartialName = ConfinedFolder::kHiddenPrefix;

bool is_missing(std::error_code error) {
  return error == std::errc::no_such_file_or_directory;
}

}  // namespace

ConfinedFolder::ConfinedFolder(std::string native_root, Missing missing_root)
    : root_(std::move(native_root)), missing_root_(missing_root), volume_(current_volume()) {}

/// Without opening anything: a process that has run out of descriptors still knows its card.
std::uint64_t ConfinedFolder::current_volume() const {
  return volume_id_of(nearest_existing(root_));
}

void ConfinedFolder::tie_to_volume() {
  volume_ = current_volume();
}

void ConfinedFolder::forget_volume() {
  volume_ = kNoVolume;
}

bool ConfinedFolder::has_volume() const {
  return volume_ == current_volume();
}

void ConfinedFolder::remember_names() {
  const std::lock_guard lock(names_mutex_);
  ++remembering_;
}

void ConfinedFolder::forget_names() {
  const std::lock_guard lock(names_mutex_);
  if (--remembering_ == 0) spellings_.clear();
}

std::error_code ConfinedFolder::open_root(Folder& root) const {
  if (auto error = root.open(root_)) return error;
  return volume_ == root.volume_id() ? std::error_code()
                                     : make_error_code(std::errc::no_such_device);
}

std::error_code ConfinedFolder::open_root(Place& place) const {
  return open_root(place.folder);
}

/// Changes `name`, which does not exist as it stands, to the spelling under which it does.
std::error_code ConfinedFolder::respell(const Folder& folder, const std::string& path,
                                        std::string& name) {
  const std::lock_guard lock(names_mutex_);
  if (remembering_ == 0) spellings_.clear();
  auto known = spellings_.find(path);
  if (known == spellings_.end()) {
    std::vector<FolderEntry> entries;
    if (auto error = folder.list(entries)) return error;
    Spellings spellings;
    for (const FolderEntry& entry : entries) spellings.emplace(fold_case(entry.name), entry.name);
    known = spellings_.emplace(path, std::move(spellings)).first;
  }
  const auto spelling = known->second.find(fold_case(name));
  const bool found = spelling != known->second.end();
  if (found) name = spelling->second;
  if (remembering_ == 0) spellings_.clear();
  return found ? std::error_code() : make_error_code(std::errc::no_such_file_or_directory);
}

void ConfinedFolder::note_new_name(const std::string& folder_path, const std::string& name) {
  const std::lock_guard lock(names_mutex_);
  if (const auto known = spellings_.find(folder_path); known != spellings_.end()) {
    known->second[fold_case(name)] = name;
  }
}

std::error_code ConfinedFolder::descend(Place& place, std::string name, Missing missing) {
  Folder child;
  auto error = place.folder.open_folder(name, child);
  if (is_missing(error)) {
    error = respell(place.folder, place.path, name);
    if (!error) error = place.folder.open_folder(name, child);
  }
  if (is_missing(error) && missing == Missing::Create) {
    error = place.folder.create_folder(name);
    if (error && error != std::errc::file_exists) return error;
    note_new_name(place.path, name);
    error = place.folder.open_folder(name, child);
  }
  if (error) return error;
  place.folder = std::move(child);
  place.path.append("/").append(name);
  return {};
}

/// Opens the folder that the first `depth` names of the route lead to.
std::error_code ConfinedFolder::open(const Route& route, std::size_t depth, Place& place,
                                     Missing missing) {
  auto error = open_root(place);
  if (error || depth == 0) return error;

  // Mostly every name is there as it is spelled.
  std::string path;
  for (std::size_t i = 0; i < depth; ++i) path.append("/").append(route[i]);
  if (Folder folder; !place.folder.open_path(path.substr(1), folder)) {
    place = {std::move(folder), std::move(path)};
    return {};
  }
  for (std::size_t i = 0; i < depth && !error; ++i) error = descend(place, route[i], missing);
  return error;
}

std::error_code ConfinedFolder::find_slot(const Route& route, Slot& slot) {
  if (route.empty()) return make_error_code(std::errc::is_a_directory);
  if (auto error = open(route, route.size() - 1, slot.place)) return error;
  slot.name = route.back();
  const auto error = find_name(slot.place.folder, slot.place.path, slot.name, slot.status);
  slot.exists = !error;
  return is_missing(error) ? std::error_code() : error;
}

std::error_code ConfinedFolder::find_name(const Folder& folder, const std::string& path,
                                          std::string& name, FileStatus& status) {
  auto error = folder.status(name, status);
  if (is_missing(error)) {
    error = respell(folder, path, name);
    if (!error) error = folder.status(name, status);
  }
  return error;
}

std::error_code ConfinedFolder::open_folder(const Route& route, std::size_t depth, Folder& folder,
                                            std::string& path) {
  Place place;
  if (auto error = open(route, depth, place)) return error;
  folder = std::move(place.folder);
  path = std::move(place.path);
  return {};
}

std::error_code ConfinedFolder::find_existing(const Route& route, Slot& slot) {
  if (auto error = find_slot(route, slot)) return error;
  return slot.exists ? std::error_code() : make_error_code(std::errc::no_such_file_or_directory);
}

std::error_code ConfinedFolder::status(const Route& route, FileStatus& status) {
  Slot slot;
  if (route.empty()) {
    if (auto error = open_root(slot.place)) return error;
    return slot.place.folder.status(".", status);
  }
  if (auto error = find_existing(route, slot)) return error;
  status = slot.status;
  return {};
}

std::error_code ConfinedFolder::list(const Route& route, std::vector<FolderEntry>& entries) {
  Place place;
  if (auto error = open(route, route.size(), place)) return error;
  if (auto error = place.folder.list(entries)) return error;
  std::erase_if(entries,
                [](const FolderEntry& entry) { return entry.name.starts_with(kPartialName); });
  return {};
}

std::error_code ConfinedFolder::visible_size(const Route& route, std::uint64_t& size) {
  Place place;
  if (auto error = open(route, route.size(), place)) return error;
  std::uint64_t total = 0;
  if (auto error = place.folder.add_visible_size(total)) return error;
  size = total;
  return {};
}

std::error_code ConfinedFolder::read_file(const Route& route, std::vector<char>& bytes) {
  Slot slot;
  if (auto error = find_existing(route, slot)) return error;
  File file;
  if (auto error = slot.place.folder.open_file(slot.name, file)) return error;
  return file.read_all(bytes);
}

std::error_code ConfinedFolder::replace_file(const Route& route,
                                             const std::function<std::error_code(File&)>& fill) {
  Slot slot;
  if (auto error = find_slot(route, slot)) return error;
  if ((slot.exists && slot.status.kind != FileKind::File) || slot.name.starts_with(kPartialName)) {
    return make_error_code(std::errc::invalid_argument);
  }
  if (auto error = rewrite(slot.place.folder, slot.name, fill, true)) return error;
  note_new_name(slot.place.path, slot.name);
  return {};
}

std::error_code ConfinedFolder::rewrite(const Folder& folder, const std::string& name,
                                        const std::function<std::error_code(File&)>& fill,
                                        bool synced) {
  folder.lock();  // All writers share the partial name.
  File file;
  auto error = folder.create_file(kPartialName, file);
  if (error == std::errc::file_exists && !folder.remove_file(kPartialName)) {
    error = folder.create_file(kPartialName, file);
  }
  if (!error) error = fill(file);
  if (!error && synced) error = file.sync();
  if (auto closed = file.close(); !error) error = closed;
  if (!error) error = folder.move(kPartialName, folder, name);
  if (error) {
    static_cast<void>(folder.remove_file(kPartialName));
    return error;
  }
  return synced ? folder.sync() : std::error_code();
}

std::error_code ConfinedFolder::create_folders(const Route& route) {
  Place place;
  const auto error = open(route, route.size(), place, Missing::Create);
  if (!is_missing(error) || missing_root_ == Missing::Fail || !has_volume()) return error;
  if (auto root_error = create_native_folders(root_)) return root_error;
  place = {};
  return open(route, route.size(), place, Missing::Create);
}

std::error_code ConfinedFolder::move(const Route& from, const Route& to, FileKind kind) {
  Slot source;
  Slot target;
  if (auto error = find_existing(from, source)) return error;
  if (auto error = find_slot(to, target)) return error;
  if (source.status.kind != kind) return make_error_code(std::errc::invalid_argument);
  if (target.exists && (kind != FileKind::File || target.status.kind != FileKind::File)) {
    return make_error_code(std::errc::file_exists);
  }
  if (auto error = source.place.folder.move(source.name, target.place.folder, target.name)) {
    return error;
  }
  const std::lock_guard lock(names_mutex_);
  spellings_.clear();
  return {};
}

std::error_code ConfinedFolder::remove_file(const Route& route) {
  Slot slot;
  if (auto error = find_existing(route, slot)) return error;
  return slot.place.folder.remove_file(slot.name);
}

std::error_code ConfinedFolder::remove_empty_folder(const Route& route) {
  Slot slot;
  if (auto error = find_existing(route, slot)) return error;
  return slot.place.folder.remove_empty_folder(slot.name);
}

std::error_code ConfinedFolder::remove_tree(const Route& route) {
  Slot slot;
  if (route.empty()) {
    if (auto error = open_root(slot.place)) return error;
    if (auto error = slot.place.folder.remove_content()) return error;
    return error_of(rmdir(root_.c_str()));
  }
  if (auto error = find_existing(route, slot)) return error;
  return slot.place.folder.remove_tree(slot.name);
}

std::error_code ConfinedFolder::sync() {
  if (!has_volume()) return make_error_code(std::errc::no_such_device);
  Folder root;
  if (auto error = open_root(root)) return error;
  return root.sync_volume();
}

}  // namespace Halvane::platform
