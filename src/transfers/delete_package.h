#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Halvane {

class FileEntry;
class FileSystem;
class PhoneDrive;

/// The delete job: files and folders of one drive, removed in one pass with progress messages.
class DeletePackage {
 public:
  enum class DeleteKind {
    Folder,          ///< The folder with all that is in it.
    FolderContent,   ///< All that is in it; the folder stays.
    FolderFilesRec,  ///< The files of the folder and of its direct sub-folders; every folder stays.
    OneFile,
  };

  explicit DeletePackage(PhoneDrive& drive);
  ~DeletePackage();

  // Sizes serve the progress messages only. One of 0 is measured.
  void add_file(const std::wstring& path, std::uint64_t size = 0) {
    add_item(DeleteKind::OneFile, path, size);
  }
  void add_item(DeleteKind kind, const std::wstring& path, std::uint64_t size = 0);

  /// In each folder, the files for which `matches` holds are deleted after the others.
  void delete_last(bool (*matches)(const std::wstring& path)) { goes_last_ = matches; }

  bool empty() const { return items_.empty(); }
  std::uint64_t total_size() const { return total_size_; }

  /// Goes on after an item fails and answers the first failure. A cancel or a lost drive stops it
  /// and is answered instead. What is already absent is no failure.
  [[nodiscard]] int delete_all();

 private:
  struct DeleteItem {
    DeleteKind kind;
    std::wstring path;
    std::uint64_t size;
  };
  using FolderStep = int (DeletePackage::*)(const FileEntry&);

  int check(int result) const;
  int delete_item(const DeleteItem& item);
  int DeleteOneFile(const std::wstring& path, std::uint64_t size);
  int DeleteFolderFiles(const FileEntry& folder);
  int DeleteFolder(const FileEntry& folder);
  int DeleteFolderContent(const FileEntry& folder);
  int DeleteFolderFilesRec(const FileEntry& folder);
  int for_each_sub_folder(const FileEntry& folder, FolderStep step);

  PhoneDrive& drive_;
  FileSystem& file_system_;
  std::vector<DeleteItem> items_;
  bool (*goes_last_)(const std::wstring&) = nullptr;
  std::uint64_t total_size_ = 0;
  std::uint64_t bytes_done_ = 0;
};

}  // namespace Halvane
