#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/folder.h"

namespace Halvane::platform {

/// A folder tree that behaves like a memory card: a name is found whatever its case, and a file is
/// replaced in one step. No operation follows a link below the root, so none can reach outside it.
///
/// Nothing stays open between operations, which leaves the volume free to be unmounted. Any thread
/// may call.
class ConfinedFolder {
 public:
  /// The names that lead down from the root; none is empty, "." or "..", or holds a "/".
  using Route = std::vector<std::string>;

  /// What to do about a folder that does not exist.
  enum class Missing { Fail, Create };

  /// `missing_root` is for create_folders. The tree starts out tied to its volume.
  ConfinedFolder(std::string native_root, Missing missing_root);

  const std::string& native_root() const { return root_; }

  /// Ties the tree to the volume that holds its root now, or would. Once that is unmounted every
  /// operation fails, in place of working on the empty folder that the mount had covered.
  void tie_to_volume();
  /// Makes every operation fail until the next tie_to_volume: the next card may get the same
  /// device.
  void forget_volume();
  /// False once the volume that the tree is tied to has gone.
  bool has_volume() const;

  /// Between these two calls a folder is read at most once to learn the spelling of its names, the
  /// folders in which files are staged stay open, and sync() tells of every write that failed to
  /// reach the medium since the first call. The caller vouches that nobody else writes to the tree
  /// meanwhile.
  void remember_names();
  void forget_names();

  [[nodiscard]] std::error_code status(const Route& route, FileStatus& status);
  [[nodiscard]] std::error_code list(const Route& route, std::vector<FolderEntry>& entries);
  [[nodiscard]] std::error_code visible_size(const Route& route, std::uint64_t& size);
  [[nodiscard]] std::error_code read_file(const Route& route, std::vector<char>& bytes);

  /// Makes the file anew from what `fill` writes, on the medium when the call returns. Whatever
  /// fails, and even when the process is killed, the file is the old one or the whole new one.
  [[nodiscard]] std::error_code replace_file(const Route& route,
                                             const std::function<std::error_code(File&)>& fill);

  /// A name in an open folder of the tree, and what is there, found in one look-up.
  struct Target {
    std::shared_ptr<const Folder> folder;
    std::string folder_path;  ///< Below the root, as spelled there.
    std::string name;         ///< As spelled in the folder, when something is there.
    bool exists = false;
    FileStatus status;
  };
  /// A new file under a hidden name of its own beside its target, not yet named.
  struct StagedFile {
    std::shared_ptr<const Folder> folder;
    std::string folder_path;
    std::string hidden_name;
    std::string name;
  };

  /// Fails when the folder of the route does not exist.
  [[nodiscard]] std::error_code look_up(const Route& route, Target& target);
  /// Writes a new file beside the target, under a name that no listing shows. Until it is
  /// published or discarded, the tree notes on the medium where it lies, so that the leftovers
  /// of a run that was killed can be found.
  [[nodiscard]] std::error_code stage(const Target& target,
                                      const std::function<std::error_code(File&)>& fill,
                                      StagedFile& staged);
  /// Gives the file its target's name, replacing a file of that name, in one step.
  [[nodiscard]] std::error_code publish(const StagedFile& staged);
  [[nodiscard]] std::error_code discard(const StagedFile& staged);
  /// Removes the files that a killed run had staged and never published.
  [[nodiscard]] std::error_code remove_leftovers();

  /// Also makes the folders above; one that exists is no failure.
  [[nodiscard]] std::error_code create_folders(const Route& route);
  /// A file replaces a file at `to`; a folder needs `to` to be free.
  [[nodiscard]] std::error_code move(const Route& from, const Route& to, FileKind kind);
  [[nodiscard]] std::error_code remove_file(const Route& route);
  [[nodiscard]] std::error_code remove_empty_folder(const Route& route);
  /// The empty route removes the root itself.
  [[nodiscard]] std::error_code remove_tree(const Route& route);
  [[nodiscard]] std::error_code sync();

 private:
  /// An open folder of the tree and its path below the root.
  struct Place {
    Folder folder;
    std::string path;
  };
  /// A name in a folder, spelled as it is there when it exists.
  struct Slot {
    Place place;
    std::string name;
    bool exists = false;
    FileStatus status;
  };
  using Spellings = std::unordered_map<std::string, std::string>;  // By folded name.

  std::uint64_t current_volume() const;
  std::error_code open_root(Place& place) const;
  std::error_code descend(Place& place, std::string name, Missing missing);
  std::error_code open(const Route& route, std::size_t depth, Place& place,
                       Missing missing = Missing::Fail);
  std::error_code find_slot(const Route& route, Slot& slot);
  std::error_code find_existing(const Route& route, Slot& slot);
  std::error_code respell(const Folder& folder, const std::string& path, std::string& name);
  void note_new_name(const std::string& folder_path, const std::string& name);
  std::error_code open_shared(const Route& route, std::size_t depth,
                              std::shared_ptr<const Folder>& folder, std::string& path);
  std::error_code note_staging_in(const Target& target);

  static constexpr std::uint64_t kNoVolume = ~std::uint64_t{0};

  const std::string root_;
  const Missing missing_root_;
  std::atomic<std::uint64_t> volume_;
  const std::string staged_prefix_;  // Of this process; a number follows it.

  std::mutex names_mutex_;  // Guards all below.
  int remembering_ = 0;
  std::unordered_map<std::string, Spellings> spellings_;  // By Place::path.
  struct OpenFolder {
    std::shared_ptr<const Folder> folder;
    std::string path;  // As spelled below the root.
  };
  std::unordered_map<std::string, OpenFolder> open_folders_;  // By the route to them.
  std::shared_ptr<const Folder> job_root_;         // Open from remember_names on, for sync().
  std::unordered_set<std::string> noted_folders_;  // Those in the list of staging folders.
  int staged_count_ = 0;                           // Staged files neither published nor discarded.
  bool has_leftovers_ = false;                     // A staged file could not be discarded.
  std::uint64_t next_number_ = 0;
};

}  // namespace Halvane::platform
