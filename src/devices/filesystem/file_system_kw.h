#pragma once

#include "devices/filesystem/file_system_win.h"

namespace Halvane {

/// The file system of a folder that stands in for a card. Its content comes from a source: an
/// "http://" address, or a local folder.
class FileSystemKW : public FileSystemWin {
 public:
  FileSystemKW(std::wstring source_root, std::wstring target_root);

  // Folders need no watching.
  [[nodiscard]] static int initialize() { return RC_OK; }
  [[nodiscard]] static int finalize() { return RC_OK; }

  // Both announce the volume that holds the target as a phone, which takes a second, and register
  // the drive. Null on failure.
  static PhoneDrive* create_phonedrive(const std::wstring& source_root,
                                       const std::wstring& target_root);
  /// Empties the target, unless that would harm `real_drive`, and gives it that drive's map
  /// settings.
  static PhoneDrive* create_virtual_phonedrive(const PhoneDrive* real_drive,
                                               const std::wstring& target_root);

  /// With a local source, a path that the server names must lie below the source folder.
  std::unique_ptr<FileDownloader> create_downloader(const std::wstring& source, NamedBy named_by,
                                                    Downloader& listener) override;
  void reconnect(const FileSystem& fresh) override;

 private:
  std::wstring source_root() const;

  mutable Mutex source_mutex_;  // Guards source_root_.
  std::wstring source_root_;
};

}  // namespace Halvane
