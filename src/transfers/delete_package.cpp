#include "transfers/delete_package.h"

#include <algorithm>
#include <functional>

#include "devices/filesystem/file_system.h"
#include "frame/cancel_flag.h"
#include "frame/message_queue.h"
#include "frame/trace.h"

namespace Halvane {

DeletePackage::DeletePackage(PhoneDrive& drive)
    : drive_(drive), file_system_(*drive.file_system()) {
  Tracer::TraceDebug("DeletePackage constructor: %s", file_system_.root_path());
}

DeletePackage::~DeletePackage() {
  Tracer::TraceDebug("DeletePackage destructor: %s", file_system_.root_path());
}

void DeletePackage::add_item(DeleteKind kind, const std::wstring& path, std::uint64_t size) {
  if (size == 0) {
    const int result = kind == DeleteKind::OneFile ? file_system_.get_file_size(path, size)
                                                   : file_system_.get_directory_size(path, size);
    if (result != RC_OK) size = 0;
  }
  items_.push_back({kind, path, size});
  total_size_ += size;
}

int DeletePackage::check(int result) const {
  return PhoneDrive::CheckRC(result, &drive_);
}

int DeletePackage::delete_all() {
  ResultTrace trace("Halvane::DeletePackage::delete_all");
  Tracer::TraceDebug("%s size of files to be deleted: %I64d", trace.name(), total_size_);
  bytes_done_ = 0;
  MessageQueue::OnDeleteProgress(PACKAGE_STARTED, RC_OK, {total_size_});
  file_system_.remove_leftovers();

  int result = RC_OK;
  for (const DeleteItem& item : items_) {
    const int item_result = delete_item(item);
    if (item_result == RC_OK) continue;
    Tracer::TraceError("error (%d) for delete item %s (type %d)", item_result, item.path,
                       item.kind);
    if (result == RC_OK || is_interruption(item_result)) result = item_result;
    if (is_interruption(item_result)) break;
  }
  if (const int flushed = file_system_.flush(); flushed != RC_OK && result == RC_OK)
    result = check(flushed);

  MessageQueue::OnDeleteProgress(PACKAGE_FINISHED, result,
                                 Progress::finished(bytes_done_, total_size_));
  return trace.leave(result);
}

int DeletePackage::delete_item(const DeleteItem& item) {
  const FileEntry folder(file_system_, item.path);
  switch (item.kind) {
    case DeleteKind::Folder:
      return DeleteFolder(folder);
    case DeleteKind::FolderContent:
      return DeleteFolderContent(folder);
    case DeleteKind::FolderFilesRec:
      return DeleteFolderFilesRec(folder);
    case DeleteKind::OneFile:
      return DeleteOneFile(item.path, item.size);
  }
  return RC_OK;
}

int DeletePackage::DeleteOneFile(const std::wstring& path, std::uint64_t size) {
  ResultTrace trace("Halvane::DeletePackage::DeleteOneFile");
  Tracer::TraceDebug("%s: %s (%I64d bytes)", trace.name(), path, size);
  if (const int result = check(RC_OK); result != RC_OK) return trace.leave(result);

  const int deleted = file_system_.ok_if_absent(file_system_.delete_file(path), path);
  MessageQueue::OnDeleteProgress(ITEM_PROGRESS, deleted,
                                 Progress::finished(bytes_done_ + size, total_size_));
  const int result = check(deleted);
  if (result == RC_OK) bytes_done_ += size;
  return trace.leave(result);
}

int DeletePackage::DeleteFolderFiles(const FileEntry& folder) {
  ResultTrace trace("Halvane::DeletePackage::DeleteFolderFiles");
  std::vector<std::wstring> files;
  int result = check(RC_OK);
  if (result == RC_OK)
    result = check(file_system_.ok_if_absent(folder.files(files), folder.path()));
  if (goes_last_ != nullptr)
    std::stable_partition(files.begin(), files.end(), std::not_fn(goes_last_));
  for (auto file = files.begin(); result == RC_OK && file != files.end(); ++file) {
    std::uint64_t size = 0;
    static_cast<void>(file_system_.get_file_size(*file, size));
    result = DeleteOneFile(*file, size);
  }
  return trace.leave(result);
}

int DeletePackage::for_each_sub_folder(const FileEntry& folder, FolderStep step) {
  std::vector<FileEntry> folders;
  int result = check(RC_OK);
  if (result == RC_OK)
    result = check(file_system_.ok_if_absent(folder.folders(folders), folder.path()));
  for (auto sub_folder = folders.begin(); result == RC_OK && sub_folder != folders.end();
       ++sub_folder) {
    result = (this->*step)(*sub_folder);
  }
  return result;
}

int DeletePackage::DeleteFolder(const FileEntry& folder) {
  ResultTrace trace("Halvane::DeletePackage::DeleteFolder");
  Tracer::TraceDebug("%s: %s", trace.name(), folder.path());
  int result = for_each_sub_folder(folder, &DeletePackage::DeleteFolder);
  if (result == RC_OK) result = DeleteFolderFiles(folder);
  if (result != RC_OK) return trace.leave(result);
  return trace.leave(check(
      file_system_.ok_if_absent(file_system_.delete_directory(folder.path()), folder.path())));
}

int DeletePackage::DeleteFolderContent(const FileEntry& folder) {
  ResultTrace trace("Halvane::DeletePackage::DeleteFolderContent");
  Tracer::TraceDebug("%s: %s", trace.name(), folder.path());
  const int result = DeleteFolderFiles(folder);
  return trace.leave(result == RC_OK ? for_each_sub_folder(folder, &DeletePackage::DeleteFolder)
                                     : result);
}

int DeletePackage::DeleteFolderFilesRec(const FileEntry& folder) {
  ResultTrace trace("Halvane::DeletePackage::DeleteFolderFilesRec");
  Tracer::TraceDebug("%s: %s", trace.name(), folder.path());
  const int result = DeleteFolderFiles(folder);
  return trace.leave(
      result == RC_OK ? for_each_sub_folder(folder, &DeletePackage::DeleteFolderFiles) : result);
}

}  // namespace Halvane
