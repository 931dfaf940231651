#pragma once

#include <atomic>

#include "devices/filesystem/file_system.h"
#include "platform/confined_folder.h"
#include "platform/staging_area.h"

namespace Halvane {

/// The file system of a volume that the PC has mounted.
///
/// A file that it writes is always the old one or the whole new one. It follows no link, and its
/// listings show none. Folders whose names begin with a dot are not listed either.
class FileSystemWin : public FileSystem {
 public:
  explicit FileSystemWin(std::wstring mount_point);

  // Start and stop watching for volumes.
  [[nodiscard]] static int initialize();
  [[nodiscard]] static int finalize();

  const std::wstring& root_path() const override { return root_; }
  bool is_read_only() const override { return read_only_; }
  const std::wstring& memory_type() const override { return memory_type_; }

  int fetch_sub_directories(const FileEntry& folder, std::vector<FileEntry>& folders) override;
  int fetch_filenames(const FileEntry& folder, std::vector<std::wstring>& paths) override;
  int get_file_size(const std::wstring& path, std::uint64_t& size) override;
  int get_directory_size(const std::wstring& path, std::uint64_t& size) override;
  int get_time(const std::wstring& path, FileTime& time) override;
  int read_file(const std::wstring& path, std::vector<char>& bytes) override;
  bool file_exists(const std::wstring& path) override;
  bool directory_exists(const std::wstring& path) override;
  bool is_absent(const std::wstring& path) override;

  /// RC_FAILED when the file exists and `overwrite` is false, RC_CREATE_FAILED when writing fails.
  int write_file(const std::wstring& path, std::span<const char> bytes, bool overwrite) override;
  int copy_to_device(const std::wstring& local_file, const std::wstring& folder) override;
  int create_directory(const std::wstring& path) override;
  int delete_file(const std::wstring& path) override;
  int delete_directory(const std::wstring& path) override;
  int delete_empty_directory(const std::wstring& path) override;
  int rename_file(const std::wstring& path, const std::wstring& new_name, bool overwrite) override;
  int move_file(const std::wstring& path, const std::wstring& folder) override;
  int move_folder(const std::wstring& source, const std::wstring& target) override;
  int flush() override;

  bool can_stage() const override { return true; }
  /// RC_COPY_FAILED also for a folder at the target.
  int stage_file(const std::wstring& target, const std::function<bool(std::uint64_t)>& keep,
                 const FileContent& content, std::unique_ptr<StagedFile>& staged) override;
  int publish_file(const StagedFile& staged) override;
  int discard_file(const StagedFile& staged) override;
  void remove_leftovers() override;

  std::uint64_t total_space_bytes() override;
  std::uint64_t free_space_bytes() override;

  void set_online(bool online) override;
  bool has_vanished() const override { return !tree_.has_volume(); }
  bool has_same_root(const FileSystem& other) const override;
  void reconnect(const FileSystem& fresh) override;

  /// Where the root lies on this machine, fixed when the drive was made.
  const std::string& local_root() const { return tree_.native_root(); }

 protected:
  /// For a root that is a plain folder, and need not exist yet.
  FileSystemWin(std::wstring root, ConnectionType connection_type);

  void begin_batch() override;
  void end_batch() override;
  void begin_staging() override { staging_.begin_item(); }
  void end_staging() override { staging_.end_item(); }

 private:
  using Route = platform::ConfinedFolder::Route;

  /// Runs `operation` with the route to `path`, if there is one.
  template <typename Operation>
  std::error_code at(const std::wstring& path, Operation operation) const;
  std::error_code status(const std::wstring& path, platform::FileStatus& status);
  std::error_code move(const std::wstring& from, const std::wstring& to, platform::FileKind kind);
  int list(const FileEntry& folder, platform::FileKind kind, std::vector<std::wstring>& paths);
  bool exists(const std::wstring& path, platform::FileKind kind);
  bool query_read_only() const;

  const std::wstring root_;
  const std::wstring memory_type_ = L"MMC";
  platform::ConfinedFolder tree_;
  platform::StagingArea staging_;
  std::atomic<bool> read_only_;
};

}  // namespace Halvane
