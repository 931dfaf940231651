#include "platform/staging_area.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace Halvane::platform {
namespace {

using Lines = std::vector<std::string>;

// At the root: the folders that hold staged files, one a line, "." for the root itself.
constexpr char kStagingFolders[] = ".halvane-partial-folders";
// A card has a few hundred folders. What lies beyond this is no list that a job wrote.
constexpr std::size_t kMostListBytes = 64 << 10;
// So many folders stay open during an item at most; a full disk cache has 256.
constexpr std::size_t kMostOpenFolders = 300;

bool is_missing(std::error_code error) {
  return error == std::errc::no_such_file_or_directory;
}

/// Whether a folder of the list that could not be cleaned may hold hidden files all the same. A
/// line that leads nowhere, or out of the tree, never will.
bool may_hold_files(std::error_code error) {
  return !is_missing(error) && error != std::errc::not_a_directory &&
         error != std::errc::too_many_symbolic_link_levels &&
         error != std::errc::cross_device_link && error != std::errc::invalid_argument &&
         error != std::errc::filename_too_long;
}

/// The lines of the list, none twice, and none when there is no list. Fails for anything but a
/// plain file in its place, without waiting for a pipe or following a link.
std::error_code read_list(const Folder& root, Lines& lines) {
  lines.clear();
  File list;
  auto error = root.open_file(kStagingFolders, list);
  if (is_missing(error)) return {};
  std::uint64_t size = 0;
  if (!error) error = list.size(size);
  if (error) return error;

  std::string text(std::min<std::uint64_t>(size, kMostListBytes), '\0');
  std::size_t done = 0;
  for (std::size_t count = 1; done < text.size() && count > 0; done += count) {
    if (auto read = list.read(std::span(text).subspan(done), count)) return read;
  }
  text.resize(done);
  // A line that the bound cut off is no folder.
  if (size > kMostListBytes) text.resize(text.rfind('\n') + 1);

  std::unordered_set<std::string_view> seen;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && seen.insert(line).second) lines.emplace_back(line);
  }
  return {};
}

/// Writes the list anew, without extending a file that has content, or removes it when no line is
/// left. Anything but a plain file in its place is left alone.
std::error_code write_list(const Folder& root, const Lines& lines) {
  FileStatus found;
  const auto error = root.status(kStagingFolders, found);
  if (error && !is_missing(error)) return error;
  if (!error && found.kind != FileKind::File) return make_error_code(std::errc::invalid_argument);
  if (lines.empty()) return error ? std::error_code() : root.remove_file(kStagingFolders);

  std::string text;
  for (const std::string& line : lines) text.append(line).append(1, '\n');
  // It only serves the cleanup after a killed run, which the page cache outlives: no sync.
  return ConfinedFolder::rewrite(
      root, kStagingFolders, [&](File& file) { return file.write(text); }, false);
}

std::string line_of(const std::string& folder_path) {
  return folder_path.empty() ? "." : folder_path.substr(1);
}

}  // namespace

StagingArea::StagingArea(ConfinedFolder& tree, Report report)
    : tree_(tree),
      report_(std::move(report)),
      staged_prefix_(std::string(ConfinedFolder::kHiddenPrefix) + '-' + std::to_string(getpid()) +
                     '-') {}

void StagingArea::begin_item() {
  Folder root;
  // Opened before anything is written, so that a sync through it tells of every failed write.
  const bool has_root = !tree_.open_root(root);
  const std::lock_guard lock(mutex_);
  if (++items_ == 1 && has_root) item_root_ = std::make_shared<const Folder>(std::move(root));
}

void StagingArea::end_item() {
  const std::lock_guard lock(mutex_);
  if (--items_ > 0) return;
  item_root_.reset();
  open_folders_.clear();
}

void StagingArea::forget_folders() {
  const std::lock_guard lock(mutex_);
  item_root_.reset();
  open_folders_.clear();
}

void StagingArea::begin_job() {
  const std::lock_guard lock(mutex_);
  ++jobs_;
}

void StagingArea::end_job() {
  std::unordered_set<std::string> noted;
  std::unordered_set<std::string> kept;
  {
    const std::lock_guard lock(mutex_);
    if (--jobs_ > 0) return;
    list_failed_ = false;
    noted = std::move(noted_);
    noted_.clear();
    // Files that are still staged keep their folders in the list, for the next cleanup.
    if (noted.empty() || staged_count_ > 0) return;
    kept = kept_;
  }
  Folder root;
  Lines lines;
  auto error = tree_.open_root(root);
  if (!error) error = read_list(root, lines);
  if (!error) {
    std::erase_if(lines, [&](const std::string& line) {
      return noted.contains(line) && !kept.contains(line);
    });
    error = write_list(root, lines);
  }
  if (error) report_(error);
}

void StagingArea::failed_list(std::error_code error) {
  {
    const std::lock_guard lock(mutex_);
    if (std::exchange(list_failed_, true)) return;
  }
  report_(error);
}

std::error_code StagingArea::open_folder(const ConfinedFolder::Route& route, std::size_t depth,
                                         std::shared_ptr<const Folder>& folder, std::string& path) {
  if (!tree_.is_tied()) return make_error_code(std::errc::no_such_device);
  std::string key;
  for (std::size_t i = 0; i < depth; ++i) key.append("/").append(route[i]);
  {
    const std::lock_guard lock(mutex_);
    if (const auto open = open_folders_.find(key); open != open_folders_.end()) {
      folder = open->second.folder;
      path = open->second.path;
      return {};
    }
  }
  Folder opened;
  if (auto error = tree_.open_folder(route, depth, opened, path)) return error;
  folder = std::make_shared<const Folder>(std::move(opened));
  const std::lock_guard lock(mutex_);
  if (items_ == 0) return {};
  if (open_folders_.size() >= kMostOpenFolders) open_folders_.clear();
  open_folders_.emplace(std::move(key), OpenFolder{folder, path});
  return {};
}

std::error_code StagingArea::look_up(const ConfinedFolder::Route& route, Target& target) {
  if (route.empty()) return make_error_code(std::errc::is_a_directory);
  if (auto error = open_folder(route, route.size() - 1, target.folder, target.folder_path))
    return error;
  target.name = route.back();
  const auto error =
      tree_.find_name(*target.folder, target.folder_path, target.name, target.status);
  target.exists = !error;
  return is_missing(error) ? std::error_code() : error;
}

/// Notes the folder in the list of staging folders, unless it is there already.
void StagingArea::note_staging_in(const std::string& folder_path) {
  const std::string line = line_of(folder_path);
  {
    const std::lock_guard lock(mutex_);
    if (list_failed_ || noted_.contains(line)) return;
  }
  // A root of its own: writing the list keeps the other writers of the root out until it closes.
  Folder root;
  Lines lines;
  auto error = tree_.open_root(root);
  if (!error) error = read_list(root, lines);
  if (!error && std::ranges::find(lines, line) == lines.end()) {
    lines.push_back(line);
    error = write_list(root, lines);
  }
  if (error) return failed_list(error);
  const std::lock_guard lock(mutex_);
  noted_.insert(line);
}

std::error_code StagingArea::stage(const Target& target,
                                   const std::function<std::error_code(File&)>& fill,
                                   StagedFile& staged) {
  if (!tree_.is_tied()) return make_error_code(std::errc::no_such_device);
  if ((target.exists && target.status.kind != FileKind::File) ||
      target.name.starts_with(ConfinedFolder::kHiddenPrefix)) {
    return make_error_code(std::errc::invalid_argument);
  }
  // Before the file is there, so that a killed job leaves nothing that the next one cannot find.
  note_staging_in(target.folder_path);

  const Folder& folder = *target.folder;
  std::string hidden_name;
  File file;
  std::error_code error;
  do {
    {
      const std::lock_guard lock(mutex_);
      hidden_name = staged_prefix_ + std::to_string(next_number_++);
    }
    error = folder.create_file(hidden_name, file);
  } while (error == std::errc::file_exists);
  if (error) return error;

  error = fill(file);
  if (auto closed = file.close(); !error) error = closed;
  if (error) {
    const bool removed = !folder.remove_file(hidden_name);
    const std::lock_guard lock(mutex_);
    if (!removed) kept_.insert(line_of(target.folder_path));
    return error;
  }
  const std::lock_guard lock(mutex_);
  ++staged_count_;
  staged = {target.folder, target.folder_path, std::move(hidden_name), target.name};
  return {};
}

std::error_code StagingArea::publish(const StagedFile& staged) {
  if (!tree_.is_tied()) return make_error_code(std::errc::no_such_device);
  if (auto error = staged.folder->move(staged.hidden_name, *staged.folder, staged.name))
    return error;
  tree_.note_new_name(staged.folder_path, staged.name);
  const std::lock_guard lock(mutex_);
  --staged_count_;
  return {};
}

std::error_code StagingArea::discard(const StagedFile& staged) {
  const auto error = staged.folder->remove_file(staged.hidden_name);
  const std::lock_guard lock(mutex_);
  --staged_count_;
  if (error && !is_missing(error)) kept_.insert(line_of(staged.folder_path));
  return is_missing(error) ? std::error_code() : error;
}

std::error_code StagingArea::sync() {
  if (!tree_.has_volume()) return make_error_code(std::errc::no_such_device);
  std::shared_ptr<const Folder> root;
  {
    const std::lock_guard lock(mutex_);
    root = item_root_;
  }
  return root ? root->sync_volume() : tree_.sync();
}

/// Removes the hidden files in the folder of one line of the list.
std::error_code StagingArea::clean(const Folder& root, const std::string& line) const {
  // The list lies on the card, so it may lead only below the root, and never through a link.
  Folder folder;
  std::vector<FolderEntry> entries;
  if (auto error = root.open_path(line, folder)) return error;
  if (auto error = folder.list(entries)) return error;
  std::error_code first_error;
  for (const FolderEntry& entry : entries) {
    if (entry.kind != FileKind::File || !entry.name.starts_with(ConfinedFolder::kHiddenPrefix) ||
        entry.name == kStagingFolders) {
      continue;
    }
    if (auto removed = folder.remove_file(entry.name); removed && !is_missing(removed))
      first_error = first_error ? first_error : removed;
  }
  return first_error;
}

std::error_code StagingArea::remove_leftovers(const std::function<bool()>& cancelled) {
  {
    const std::lock_guard lock(mutex_);
    if (staged_count_ > 0) return {};
  }
  Folder root;
  Lines lines;
  if (auto error = tree_.open_root(root)) return error;
  if (auto error = read_list(root, lines)) return error;
  if (lines.empty()) return write_list(root, lines);

  Lines kept;
  std::error_code first_error;
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (cancelled && cancelled()) {
      kept.insert(kept.end(), line, lines.end());
      first_error = first_error ? first_error : make_error_code(std::errc::operation_canceled);
      break;
    }
    const auto error = clean(root, *line);
    if (!error || !may_hold_files(error)) continue;
    kept.push_back(*line);
    first_error = first_error ? first_error : error;
  }
  // A list that lost no line stays as it is.
  const auto written = kept.size() < lines.size() ? write_list(root, kept) : std::error_code();
  const std::lock_guard lock(mutex_);
  kept_ = {kept.begin(), kept.end()};
  noted_.clear();
  return first_error ? first_error : written;
}

}  // namespace Halvane::platform
