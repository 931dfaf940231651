#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frame/file_content.h"
#include "halvane/mutex.h"
#include "halvane/phone_drive.h"
#include "halvane/results.h"

namespace Halvane {

class Downloader;
class FileDownloader;
class FileSystem;
class MapSettings;
class UnzipSink;

/// A size or space figure that was not, or could not be, read.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

/// Seconds since 1970-01-01 00:00 UTC.
struct FileTime {
  std::uint64_t creation = 0;
  std::uint64_t last_access = 0;
  std::uint64_t last_write = 0;
};

/// A folder of a file system, which must outlive it.
class FileEntry {
 public:
  FileEntry(FileSystem& file_system, std::wstring path, bool with_size = false);

  const std::wstring& path() const { return path_; }
  std::uint64_t size() const { return size_; }

  [[nodiscard]] int folders(std::vector<FileEntry>& folders) const;
  [[nodiscard]] int files(std::vector<std::wstring>& paths) const;

 private:
  std::wstring path_;
  std::uint64_t size_ = kUnknownSize;
  FileSystem* file_system_;
};

/// A file that a job has written under a hidden name beside its target, made by stage_file.
class StagedFile {
 public:
  virtual ~StagedFile() = default;
};

/// Who named the place from which a file is to be fetched.
enum class NamedBy { Server, Host };

/// The only way to the files of a drive.
///
/// Paths are full ones: the root path, then names that match in any case. A path that does not lie
/// below the root fails like one that does not exist. Unless said otherwise a failure is
/// RC_FILE_SYSTEM_FAILED. Any thread may call; the drive keeps its content operations apart.
class FileSystem {
 public:
  /// Tells the file system that one job writes many files, and that nobody else does meanwhile.
  class Batch {
   public:
    explicit Batch(FileSystem& file_system) : file_system_(file_system) {
      file_system_.begin_batch();
    }
    ~Batch() { file_system_.end_batch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    FileSystem& file_system_;
  };

  virtual ~FileSystem();

  virtual const std::wstring& root_path() const = 0;
  FileEntry root() { return {*this, root_path()}; }
  virtual bool is_read_only() const = 0;
  /// "MMC" for a memory card, "DEV" for a phone's own memory.
  virtual const std::wstring& memory_type() const = 0;
  ConnectionType connection_type() const { return connection_type_; }

  // --- Reading

  // Both replace the list, and answer RC_FAILED for a folder that cannot be listed.
  [[nodiscard]] virtual int fetch_sub_directories(const FileEntry& folder,
                                                  std::vector<FileEntry>& folders) = 0;
  [[nodiscard]] virtual int fetch_filenames(const FileEntry& folder,
                                            std::vector<std::wstring>& paths) = 0;

  [[nodiscard]] virtual int get_file_size(const std::wstring& path, std::uint64_t& size) = 0;
  [[nodiscard]] virtual int get_directory_size(const std::wstring& path, std::uint64_t& size);
  [[nodiscard]] virtual int get_time(const std::wstring& path, FileTime& time) = 0;
  /// Hand it an empty vector.
  [[nodiscard]] virtual int read_file(const std::wstring& path, std::vector<char>& bytes) = 0;

  // Both are false also when the drive fails to answer.
  virtual bool file_exists(const std::wstring& path) = 0;
  virtual bool directory_exists(const std::wstring& path) = 0;
  /// True only when the drive answers, and says that there is nothing at `path`.
  virtual bool is_absent(const std::wstring& path);
  /// Passes on the result of an operation on `path`, but RC_OK when it failed for want of the path.
  [[nodiscard]] int ok_if_absent(int result, const std::wstring& path);

  // --- Writing. What write_file has written is on the medium; the rest is after flush().

  [[nodiscard]] virtual int write_file(const std::wstring& path, std::span<const char> bytes,
                                       bool overwrite) = 0;
  /// Copies a file of the PC into `folder`, under its own name. RC_COPY_FAILED on failure.
  [[nodiscard]] virtual int copy_to_device(const std::wstring& local_file,
                                           const std::wstring& folder) = 0;
  /// Also makes the folders above; one that exists is no failure.
  [[nodiscard]] virtual int create_directory(const std::wstring& path) = 0;
  [[nodiscard]] virtual int delete_file(const std::wstring& path) = 0;
  /// With everything in it.
  [[nodiscard]] virtual int delete_directory(const std::wstring& path) = 0;
  /// Fails when anything is in it, even what listings do not show.
  [[nodiscard]] virtual int delete_empty_directory(const std::wstring& path);
  /// The file stays in its folder. RC_TARGET_EXISTS when the name is taken and `overwrite` is
  /// false.
  [[nodiscard]] virtual int rename_file(const std::wstring& path, const std::wstring& new_name,
                                        bool overwrite) = 0;
  /// Moves a file into `folder`, replacing one of its name there.
  [[nodiscard]] virtual int move_file(const std::wstring& path, const std::wstring& folder);
  /// Afterwards `target`, which should not exist, holds what `source` held.
  [[nodiscard]] virtual int move_folder(const std::wstring& source, const std::wstring& target);
  /// Waits until every change has reached the medium.
  [[nodiscard]] virtual int flush();

  // --- Staging: a file is written under a hidden name beside its target, which no listing shows,
  // and takes the target's name only when it is published.

  /// Whether this drive can stage. One that cannot, as a phone's memory, takes whole files only.
  virtual bool can_stage() const { return false; }
  /// Looks `target` up once. When a file is there and `keep`, if given, holds for its size, nothing
  /// is written and `staged` stays empty. Otherwise writes `content` into a new hidden file beside
  /// the target, whose folder must exist. RC_COPY_FAILED when the drive refuses the bytes; a
  /// failure of `content` itself is passed on.
  [[nodiscard]] virtual int stage_file(const std::wstring& target,
                                       const std::function<bool(std::uint64_t)>& keep,
                                       const FileContent& content,
                                       std::unique_ptr<StagedFile>& staged);
  /// Gives a staged file its target's name, replacing a file there, in one step.
  [[nodiscard]] virtual int publish_file(const StagedFile& staged);
  [[nodiscard]] virtual int discard_file(const StagedFile& staged);
  /// Removes the hidden files that a job which was killed had staged. A cancel ends it early.
  virtual void remove_leftovers() {}

  // --- Space. kUnknownSize when the drive cannot tell.

  virtual std::uint64_t total_space_bytes() = 0;
  virtual std::uint64_t free_space_bytes() = 0;
  virtual void refresh_space() {}

  // --- Transfers

  /// Extracts a local archive and hands each entry to `sink`; `folder` is the working folder on the
  /// PC that the extraction may use.
  [[nodiscard]] virtual int unzip_archive(const std::wstring& archive, const std::wstring& folder,
                                          UnzipSink& sink, std::uint64_t& bytes);
  /// Null when this drive may not take files from `source`.
  virtual std::unique_ptr<FileDownloader> create_downloader(const std::wstring& source,
                                                            NamedBy named_by, Downloader& listener);

  // --- The phone's applications. RC_FAILED unless the drive is a phone's memory.

  [[nodiscard]] virtual int get_installed_applications(std::vector<std::wstring>& names);
  [[nodiscard]] virtual int install_application(PhoneDrive& drive, const MapsUpdateInfo& info);
  [[nodiscard]] virtual int update_qf(PhoneDrive& drive, const MapsUpdateInfo& info);

  // --- Map settings. They are replaced when the drive returns, so ask anew for each operation.

  /// Reads them from the drive. Throws PhoneDriveInvalidException and then keeps those it had.
  virtual void initialize_mapsettings();
  void drop_map_settings();
  /// Null when there are none.
  std::shared_ptr<MapSettings> map_settings() const;
  bool has_map_settings() const { return map_settings() != nullptr; }
  /// Throws PhoneDriveInvalidException when there are none.
  std::shared_ptr<MapSettings> required_map_settings() const;

  // --- Coming and going

  bool is_online() const { return online_; }
  virtual void set_online(bool online) { online_ = online; }
  /// Asks the system, which may know of a loss that has not been reported yet.
  virtual bool has_vanished() const { return false; }
  virtual bool has_same_root(const FileSystem& other) const {
    return other.root_path() == root_path();
  }
  /// The drive is back, and `fresh` is a new file system over its root: takes over what that found.
  virtual void reconnect(const FileSystem& fresh) = 0;
  /// Called just before the file system is deleted.
  virtual void detach() {}

 protected:
  explicit FileSystem(ConnectionType connection_type) : connection_type_(connection_type) {}

  void set_connection_type(ConnectionType type) { connection_type_ = type; }
  /// What unzip_archive does; a failure is logged under `name`.
  [[nodiscard]] int extract_archive(const char* name, const std::wstring& archive, UnzipSink& sink,
                                    std::uint64_t& bytes);
  virtual void begin_batch() {}
  virtual void end_batch() {}
  /// Around the files of one item. What the drive holds open for them it lets go at the end.
  virtual void begin_staging() {}
  virtual void end_staging() {}

 private:
  friend class StagedFiles;

  int add_folder_size(const FileEntry& folder, std::uint64_t& total);

  std::atomic<ConnectionType> connection_type_;
  std::atomic<bool> online_{false};
  mutable Mutex settings_mutex_;  // Guards map_settings_, the pointer.
  std::shared_ptr<MapSettings> map_settings_;
};

/// The files that one item stores, written under hidden names beside their targets and named
/// together once all their bytes have reached the medium, so that a name never stands for a file
/// that is not whole. Those that are not named are removed with this object, and the drive lets go
/// of what it held open for them.
class StagedFiles {
 public:
  explicit StagedFiles(FileSystem& file_system);
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  /// See FileSystem::stage_file. A file that goes `last` takes its name only once the names of the
  /// others have reached the medium.
  [[nodiscard]] int stage(const std::wstring& target,
                          const std::function<bool(std::uint64_t)>& keep,
                          const FileContent& content, bool last = false);
  /// Syncs the drive; only then are the staged files named, in the order in which they were
  /// staged, and the drive is synced again. When the first sync fails, nothing is named; when a
  /// name fails, the files after it are not named.
  [[nodiscard]] int publish();

 private:
  std::size_t name_all(std::vector<std::unique_ptr<StagedFile>>& files, int& result);
  void discard();

  FileSystem& file_system_;
  std::vector<std::unique_ptr<StagedFile>> files_;
  std::vector<std::unique_ptr<StagedFile>> last_files_;
};

/// Appends the lines of a text file; false when it cannot be read.
[[nodiscard]] bool read_lines(FileSystem& file_system, const std::wstring& path,
                              std::vector<std::wstring>& lines);

}  // namespace Halvane
