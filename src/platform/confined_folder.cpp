#include "platform/confined_folder.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/local_path.h"
#include "platform/utf8.h"

namespace Halvane::platform {
namespace {

// A file that replaces another is written under this name and then renamed. There is only the one
// name, so the leftover of a killed run goes away with the next write into its folder. Staged files
// have names of their own that begin with it, and no listing shows any name that does.
constexpr char kPartialName[] = ".halvane-partial";
constexpr char kStagedPrefix[] = ".halvane-partial-";
// At the root: the folders that hold staged files, one a line, "." for the root itself.
constexpr char kStagingFolders[] = ".halvane-partial-folders";
// So many folders stay open during a job at most; a full disk cache has 256.
constexpr std::size_t kMostOpenFolders = 300;

bool is_missing(std::error_code error) {
  return error == std::errc::no_such_file_or_directory;
}

std::error_code write_partial(const Folder& folder,
                              const std::function<std::error_code(File&)>& fill) {
  File file;
  auto error = folder.create_file(kPartialName, file);
  if (error == std::errc::file_exists && !folder.remove_file(kPartialName)) {
    error = folder.create_file(kPartialName, file);
  }
  if (!error) error = fill(file);
  if (!error) error = file.sync();
  return error ? error : file.close();
}

}  // namespace

ConfinedFolder::ConfinedFolder(std::string native_root, Missing missing_root)
    : root_(std::move(native_root)),
      missing_root_(missing_root),
      volume_(current_volume()),
      staged_prefix_(kStagedPrefix + std::to_string(getpid()) + '-') {}

std::uint64_t ConfinedFolder::current_volume() const {
  Folder nearest;
  return nearest.open(nearest_existing(root_)) ? 0 : nearest.volume_id();
}

void ConfinedFolder::tie_to_volume() {
  volume_ = current_volume();
}

void ConfinedFolder::forget_volume() {
  volume_ = kNoVolume;
  const std::lock_guard lock(names_mutex_);
  open_folders_.clear();
}

bool ConfinedFolder::has_volume() const {
  return volume_ == current_volume();
}

void ConfinedFolder::remember_names() {
  Place root;
  // Opened before anything is written, so that a sync through it tells of every failed write.
  const bool has_root = !open_root(root);
  const std::lock_guard lock(names_mutex_);
  if (++remembering_ == 1 && has_root)
    job_root_ = std::make_shared<const Folder>(std::move(root.folder));
}

void ConfinedFolder::forget_names() {
  const std::lock_guard lock(names_mutex_);
  if (--remembering_ > 0) return;
  spellings_.clear();
  open_folders_.clear();
  // Whatever was staged has been published or removed.
  if (job_root_ && staged_count_ == 0 && !has_leftovers_ && !noted_folders_.empty() &&
      !job_root_->remove_file(kStagingFolders)) {
    noted_folders_.clear();
  }
  job_root_.reset();
}

std::error_code ConfinedFolder::open_root(Place& place) const {
  if (auto error = place.folder.open(root_)) return error;
  return volume_ == place.folder.volume_id() ? std::error_code()
                                             : make_error_code(std::errc::no_such_device);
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
  auto error = slot.place.folder.status(slot.name, slot.status);
  if (is_missing(error)) {
    error = respell(slot.place.folder, slot.place.path, slot.name);
    if (!error) error = slot.place.folder.status(slot.name, slot.status);
  }
  slot.exists = !error;
  return is_missing(error) ? std::error_code() : error;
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
  const Folder& folder = slot.place.folder;
  folder.lock();  // All writers share the partial name.
  auto error = write_partial(folder, fill);
  if (!error) error = folder.move(kPartialName, folder, slot.name);
  if (error) {
    static_cast<void>(folder.remove_file(kPartialName));
    return error;
  }
  note_new_name(slot.place.path, slot.name);
  return folder.sync();
}

std::error_code ConfinedFolder::open_shared(const Route& route, std::size_t depth,
                                            std::shared_ptr<const Folder>& folder,
                                            std::string& path) {
  if (volume_ == kNoVolume) return make_error_code(std::errc::no_such_device);
  std::string key;
  for (std::size_t i = 0; i < depth; ++i) key.append("/").append(route[i]);
  {
    const std::lock_guard lock(names_mutex_);
    if (const auto open = open_folders_.find(key); open != open_folders_.end()) {
      folder = open->second.folder;
      path = open->second.path;
      return {};
    }
  }
  Place place;
  if (auto error = open(route, depth, place)) return error;
  folder = std::make_shared<const Folder>(std::move(place.folder));
  path = std::move(place.path);
  const std::lock_guard lock(names_mutex_);
  if (remembering_ == 0) return {};
  if (open_folders_.size() >= kMostOpenFolders) open_folders_.clear();
  open_folders_.emplace(std::move(key), OpenFolder{folder, path});
  return {};
}

std::error_code ConfinedFolder::look_up(const Route& route, Target& target) {
  if (route.empty()) return make_error_code(std::errc::is_a_directory);
  if (auto error = open_shared(route, route.size() - 1, target.folder, target.folder_path))
    return error;
  target.name = route.back();
  auto error = target.folder->status(target.name, target.status);
  if (is_missing(error)) {
    error = respell(*target.folder, target.folder_path, target.name);
    if (!error) error = target.folder->status(target.name, target.status);
  }
  target.exists = !error;
  return is_missing(error) ? std::error_code() : error;
}

/// Notes the target's folder in the list of staging folders, unless it is there already.
std::error_code ConfinedFolder::note_staging_in(const Target& target) {
  const std::string line = target.folder_path.empty() ? "." : target.folder_path.substr(1);
  std::shared_ptr<const Folder> root;
  {
    const std::lock_guard lock(names_mutex_);
    if (noted_folders_.contains(line)) return {};
    root = job_root_;
  }
  Place place;
  if (!root) {
    if (auto error = open_root(place)) return error;
    root = std::make_shared<const Folder>(std::move(place.folder));
  }
  File list;
  auto error = root->append_file(kStagingFolders, list);
  if (!error) error = list.write(std::string(line).append(1, '\n'));
  if (auto closed = list.close(); !error) error = closed;
  if (error) return error;
  const std::lock_guard lock(names_mutex_);
  noted_folders_.insert(line);
  return {};
}

std::error_code ConfinedFolder::stage(const Target& target,
                                      const std::function<std::error_code(File&)>& fill,
                                      StagedFile& staged) {
  if (volume_ == kNoVolume) return make_error_code(std::errc::no_such_device);
  if ((target.exists && target.status.kind != FileKind::File) ||
      target.name.starts_with(kPartialName)) {
    return make_error_code(std::errc::invalid_argument);
  }
  if (auto error = note_staging_in(target)) return error;

  const Folder& folder = *target.folder;
  std::string hidden_name;
  File file;
  std::error_code error;
  do {
    {
      const std::lock_guard lock(names_mutex_);
      hidden_name = staged_prefix_ + std::to_string(next_number_++);
    }
    error = folder.create_file(hidden_name, file);
  } while (error == std::errc::file_exists);
  if (error) return error;

  error = fill(file);
  if (auto closed = file.close(); !error) error = closed;
  if (error) {
    const bool removed = !folder.remove_file(hidden_name);
    const std::lock_guard lock(names_mutex_);
    has_leftovers_ = has_leftovers_ || !removed;
    return error;
  }
  const std::lock_guard lock(names_mutex_);
  ++staged_count_;
  staged = {target.folder, target.folder_path, std::move(hidden_name), target.name};
  return {};
}

std::error_code ConfinedFolder::publish(const StagedFile& staged) {
  if (volume_ == kNoVolume) return make_error_code(std::errc::no_such_device);
  if (auto error = staged.folder->move(staged.hidden_name, *staged.folder, staged.name))
    return error;
  note_new_name(staged.folder_path, staged.name);
  const std::lock_guard lock(names_mutex_);
  --staged_count_;
  return {};
}

std::error_code ConfinedFolder::discard(const StagedFile& staged) {
  const auto error = staged.folder->remove_file(staged.hidden_name);
  const std::lock_guard lock(names_mutex_);
  --staged_count_;
  has_leftovers_ = has_leftovers_ || (error && !is_missing(error));
  return is_missing(error) ? std::error_code() : error;
}

std::error_code ConfinedFolder::remove_leftovers() {
  {
    const std::lock_guard lock(names_mutex_);
    if (staged_count_ > 0) return {};
  }
  Place root;
  if (auto error = open_root(root)) return error;
  File list;
  std::vector<char> bytes;
  auto error = root.folder.open_file(kStagingFolders, list);
  if (is_missing(error)) return {};
  if (!error) error = list.read_all(bytes);
  if (error) return error;

  // The list lies on the card, so it may lead only below the root, and never through a link.
  std::error_code first_error;
  for (std::string_view rest(bytes.data(), bytes.size()); !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string line(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    Folder folder;
    std::vector<FolderEntry> entries;
    if (line.empty() || root.folder.open_path(line, folder) || folder.list(entries)) continue;
    for (const FolderEntry& entry : entries) {
      if (entry.kind != FileKind::File || !entry.name.starts_with(kPartialName) ||
          entry.name == kStagingFolders) {
        continue;
      }
      if (auto removed = folder.remove_file(entry.name); removed && !first_error)
        first_error = removed;
    }
  }
  if (!first_error) first_error = root.folder.remove_file(kStagingFolders);
  if (first_error) return first_error;
  const std::lock_guard lock(names_mutex_);
  noted_folders_.clear();
  has_leftovers_ = false;
  return {};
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
  std::shared_ptr<const Folder> job_root;
  {
    const std::lock_guard lock(names_mutex_);
    job_root = job_root_;
  }
  if (job_root) return job_root->sync_volume();
  Place root;
  if (auto error = open_root(root)) return error;
  return root.folder.sync_volume();
}

}  // namespace Halvane::platform
