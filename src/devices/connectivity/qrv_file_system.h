#pragma once

#include <atomic>
#include <optional>
#include <stdexcept>

#include "devices/connectivity/fs_handle_guard.h"
#include "devices/filesystem/file_system.h"
#include "halvane/tracer.h"

namespace Halvane {

/// The file system of one memory of a phone that is reached through Tandrel. Each operation opens
/// its own handle; one that an exception ends answers RC_FAILED.
class QRVFileSystem : public FileSystem {
 public:
  class UnreadableMemory : public std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Only the thread that starts and stops the library calls these two, and each once in turn.

  /// Loads Tandrel, announces the phones that it has and follows those that come and go.
  /// RC_CONNECTIVITY_FAILED when it is missing or does not start.
  [[nodiscard]] static int initialize();
  /// Returns when no notification runs any more.
  [[nodiscard]] static int finalize();

  /// Registers a phone with its memories. The caller holds a claim on LynkDev.
  static void add_phone(const tandrel::DeviceRecord& record, std::uint32_t media);

  /// A file system of its own over one memory, such as "C:". Null when the phone has none by that
  /// name.
  static std::unique_ptr<QRVFileSystem> get_file_system(const Phone& phone,
                                                        const std::wstring& memory_name);

  /// Throws UnreadableMemory.
  QRVFileSystem(std::wstring serial_number, PhoneLink link, const std::wstring& path);
  ~QRVFileSystem() override;

  const std::wstring& root_path() const override { return root_; }
  bool is_read_only() const override { return false; }
  const std::wstring& memory_type() const override { return memory_type_; }

  int fetch_sub_directories(const FileEntry& folder, std::vector<FileEntry>& folders) override;
  int fetch_filenames(const FileEntry& folder, std::vector<std::wstring>& paths) override;
  int get_file_size(const std::wstring& path, std::uint64_t& size) override;
  int get_directory_size(const std::wstring& path, std::uint64_t& size) override;
  /// Only the time of the last write is known.
  int get_time(const std::wstring& path, FileTime& time) override;
  int read_file(const std::wstring& path, std::vector<char>& bytes) override;
  bool file_exists(const std::wstring& path) override;
  bool directory_exists(const std::wstring& path) override;

  /// Leaving an existing file alone, because `overwrite` is false, is no failure.
  int write_file(const std::wstring& path, std::span<const char> bytes, bool overwrite) override;
  int copy_to_device(const std::wstring& local_file, const std::wstring& folder) override;
  int create_directory(const std::wstring& path) override;
  // For both, what is not there is no failure.
  int delete_file(const std::wstring& path) override;
  int delete_directory(const std::wstring& path) override;
  int rename_file(const std::wstring& path, const std::wstring& new_name, bool overwrite) override;
  int move_file(const std::wstring& path, const std::wstring& folder) override;
  int move_folder(const std::wstring& source, const std::wstring& target) override;

  std::uint64_t total_space_bytes() override;
  /// Asks the phone only after a change or refresh_space().
  std::uint64_t free_space_bytes() override;
  void refresh_space() override { space_stale_ = true; }

  int unzip_archive(const std::wstring& archive, const std::wstring& folder, UnzipSink& sink,
                    std::uint64_t& bytes) override;

  int get_installed_applications(std::vector<std::wstring>& names) override;
  int install_application(PhoneDrive& drive, const MapsUpdateInfo& info) override;
  int update_qf(PhoneDrive& drive, const MapsUpdateInfo& info) override;

  void reconnect(const FileSystem& fresh) override;

 private:
  /// A path below the root, in the pieces that Tandrel wants.
  struct Location {
    std::wstring path;
    std::wstring folder;
    std::wstring name;
  };

  /// How an operation names itself, and what it says when it cannot reach the phone or throws.
  struct Call {
    const char* name;
    /// A trace format and its arguments. Without one, the line has the name and the path.
    const char* exception_text = nullptr;
    TraceArg first = "";
    TraceArg second = "";
    int failure = RC_FILE_SYSTEM_FAILED;
  };

  static constexpr wchar_t kDefaultMemoryType[] = L"DEV";

  static int get_phones_list();
  static void get_phone_properties(Phone& phone);
  static bool find_device_generation(const Phone& phone, std::uint32_t& generation);
  static void create_drives(Phone& phone, std::uint32_t media);

  FsHandleGuard OpenFS() const { return {serial_number_, link_}; }
  std::optional<Location> locate(const std::wstring& path) const;
  /// Calls `operation` with an open handle and the location of `path`.
  template <typename Operation>
  int call_phone(const Call& call, const std::wstring& path, Operation operation);
  int read_file_record(const Call& call, const std::wstring& path, tandrel::FileRecord& record);
  int changed();

  int download_and_install(Phone& phone, const ServerRecord& record);
  int install_application(Phone& phone, const std::wstring& installer, std::uint64_t size);
  std::wstring install_marker() const;
  void remove_install_marker();
  int finish_install(const Phone& phone, int result);
  int do_update_qf(const ServerRecord& record);

  const std::wstring serial_number_;
  std::wstring root_;
  std::wstring memory_type_;
  std::atomic<PhoneLink> link_;
  std::atomic<std::uint64_t> total_bytes_{0};
  std::atomic<std::uint64_t> free_bytes_{0};
  std::atomic<bool> space_stale_{false};
};

}  // namespace Halvane
