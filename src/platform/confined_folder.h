#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/folder.h"

namespace Halvane::platform {

/// A folder tree that behaves like a memory card: a name is found whatever its case, and a file is
/// replaced in one step. No operation follows a link below the root, so none can reach outside it.
///
/// Nothing stays open between operations, which leaves the volume free to be unmounted. Any thread
/// may call.
///
/// Files that a job stores are staged beside their targets by a StagingArea over the tree.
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

  /// Between these two calls a folder is read at most once to learn the spelling of its names. The
  /// caller vouches that nobody else writes to the tree meanwhile. Calls may nest.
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

  /// Also makes the folders above; one that exists is no failure.
  [[nodiscard]] std::error_code create_folders(const Route& route);
  /// A file replaces a file at `to`; a folder needs `to` to be free.
  [[nodiscard]] std::error_code move(const Route& from, const Route& to, FileKind kind);
  [[nodiscard]] std::error_code remove_file(const Route& route);
  [[nodiscard]] std::error_code remove_empty_folder(const Route& route);
  /// The empty route removes the root itself.
  [[nodiscard]] std::error_code remove_tree(const Route& route);
  [[nodiscard]] std::error_code sync();

  // --- For what writes into the tree on its own terms

  /// Names that begin with this are the library's own, and no listing shows them.
  static constexpr char kHiddenPrefix[] = ".halvane-partial";

  /// False once the tree has forgotten its volume.
  bool is_tied() const { return volume_ != kNoVolume; }
  /// Opens the root, and fails unless it lies on the tree's volume.
  [[nodiscard]] std::error_code open_root(Folder& root) const;
  /// Opens the folder that the first `depth` names of the route lead to, and tells how its path
  /// below the root is spelled.
  [[nodiscard]] std::error_code open_folder(const Route& route, std::size_t depth, Folder& folder,
                                            std::string& path);
  /// Finds `name` in `folder`, whose path is `path`, whatever its case, and changes it to the
  /// spelling found. Fails with no_such_file_or_directory when nothing has that name.
  [[nodiscard]] std::error_code find_name(const Folder& folder, const std::string& path,
                                          std::string& name, FileStatus& status);
  /// Tells the names that are remembered of a folder that `name` is there now.
  void note_new_name(const std::string& folder_path, const std::string& name);
  /// Makes `name` in `folder` anew from what `fill` writes: under a partial name first, then
  /// renamed over the old file. Whatever fails, the file is the old one or the whole new one. With
  /// `synced`, it has reached the medium when the call returns. The other writers of the folder
  /// wait until `folder` is closed.
  [[nodiscard]] static std::error_code rewrite(const Folder& folder, const std::string& name,
                                               const std::function<std::error_code(File&)>& fill,
                                               bool synced);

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

  static constexpr std::uint64_t kNoVolume = ~std::uint64_t{0};

  const std::string root_;
  const Missing missing_root_;
  std::atomic<std::uint64_t> volume_;

  std::mutex names_mutex_;  // Guards the two below.
  int remembering_ = 0;
  std::unordered_map<std::string, Spellings> spellings_;  // By Place::path.
};

}  // namespace Halvane::platform
