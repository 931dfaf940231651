#pragma once

#include <string>

namespace Halvane {

class FileSystem;
class QuotaFile;

/// Moves the maps of an older card out of the phone application's private folder, into "cities".
///
/// Wherever it stops, the card still reads as a maps drive and the next run goes on. The new quota
/// file and config file are in place before the old quota file goes, which switches the card in one
/// step; only then does the content follow. A journal, a copy of the old quota file, says from
/// where.
class LayoutMove {
 public:
  /// Whether the card has the older layout and may be moved.
  static bool is_due(FileSystem& file_system);
  static bool is_unfinished(FileSystem& file_system);

  explicit LayoutMove(FileSystem& file_system);

  /// Leaves the file system with the new map settings.
  [[nodiscard]] int run();

 private:
  int switch_settings(const QuotaFile& old_settings);
  int move_content(const QuotaFile& old_settings);
  int move_voices(const std::wstring& folder, const std::wstring& old_diskcache);
  int merge_folder(const std::wstring& source, const std::wstring& target);
  int move_files(const std::wstring& source, const std::wstring& target);
  int move_file(const std::wstring& path, const std::wstring& target_folder);
  int copy_file(const std::wstring& source, const std::wstring& target_folder);
  int remove_file(const std::wstring& path);
  bool is_outside_cities(const std::wstring& folder) const;
  std::wstring below_root(const std::wstring& relative_path) const;

  FileSystem& file_system_;
  const std::wstring cities_;
  const std::wstring diskcache_;
  const std::wstring quota_file_;
  const std::wstring journal_;
};

}  // namespace Halvane
