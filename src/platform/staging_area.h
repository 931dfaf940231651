#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/confined_folder.h"

namespace Halvane::platform {

/// Where the files of a job come to lie on a ConfinedFolder before they are named: each one is
/// written under a hidden name of its own beside its target, which no listing shows, and takes the
/// target's name only when it is published.
///
/// A job notes every folder that it stages in, in a list at the tree's root, so that the next job
/// can find and remove what a killed one left. The list is written whole and renamed over the old
/// one, never extended. It only serves that cleanup: when it cannot be written, or something else
/// stands in its place, staging goes on all the same and `report` is told once a job.
///
/// The tree's root and the folders that an item stages in are open only from begin_item to
/// end_item, so that the volume can be unmounted between items. Any thread may call; the caller
/// runs one job at a time.
class StagingArea {
 public:
  using Report = std::function<void(std::error_code)>;

  StagingArea(ConfinedFolder& tree, Report report);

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

  /// From here to end_item, the root and the folders staged in stay open, and sync() tells of every
  /// write that failed to reach the medium since this call. Calls may nest.
  void begin_item();
  void end_item();
  /// Around a job. At its end the lines that it added to the list of staging folders go, unless a
  /// file that it staged is still there. Calls may nest.
  void begin_job();
  void end_job();
  /// Lets go of the open folders, for a volume that has gone.
  void forget_folders();

  /// Fails when the folder of the route does not exist.
  [[nodiscard]] std::error_code look_up(const ConfinedFolder::Route& route, Target& target);
  /// Writes a new file beside the target, under a name that no listing shows.
  [[nodiscard]] std::error_code stage(const Target& target,
                                      const std::function<std::error_code(File&)>& fill,
                                      StagedFile& staged);
  /// Gives the file its target's name, replacing a file of that name, in one step.
  [[nodiscard]] std::error_code publish(const StagedFile& staged);
  [[nodiscard]] std::error_code discard(const StagedFile& staged);
  /// Waits until everything written to the volume has reached the medium.
  [[nodiscard]] std::error_code sync();

  /// Removes the files that a killed job had staged and never published, in the folders of the
  /// list. A folder that cannot be cleaned now stays in the list for the next time, and so does
  /// every one after `cancelled` has answered true. Answers the first failure.
  [[nodiscard]] std::error_code remove_leftovers(const std::function<bool()>& cancelled);

 private:
  using Lines = std::vector<std::string>;

  std::error_code open_folder(const ConfinedFolder::Route& route, std::size_t depth,
                              std::shared_ptr<const Folder>& folder, std::string& path);
  void note_staging_in(const std::string& folder_path);
  std::error_code clean(const Folder& root, const std::string& line) const;
  void failed_list(std::error_code error);

  ConfinedFolder& tree_;
  const Report report_;
  const std::string staged_prefix_;  // Of this process; a number follows it.

  std::mutex mutex_;                         // Guards all below.
  int jobs_ = 0;                             // begin_job calls not yet ended.
  int items_ = 0;                            // begin_item calls not yet ended.
  std::shared_ptr<const Folder> item_root_;  // Open while items_ > 0, for sync().
  struct OpenFolder {
    std::shared_ptr<const Folder> folder;
    std::string path;  // As spelled below the root.
  };
  std::unordered_map<std::string, OpenFolder> open_folders_;  // By the route to them.
  std::unordered_set<std::string> noted_;  // Lines that this job has put in the list.
  std::unordered_set<std::string> kept_;   // Lines that must stay in it: their folders may hold
                                           // hidden files that nobody could remove.
  bool list_failed_ = false;               // Reported in this job.
  int staged_count_ = 0;                   // Staged files neither published nor discarded.
  std::uint64_t next_number_ = 0;
};

}  // namespace Halvane::platform
