#include "devices/connectivity/fs_handle_guard.h"

namespace Halvane {
namespace {

template <typename Record, typename Next, typename Free>
bool search(tandrel::FsHandle handle, std::uint32_t kind, const std::wstring& folder,
            const Next& next, const Free& free, const std::function<void(const Record&)>& visit) {
  tandrel::FindHandle find = nullptr;
  if (LYNAFindBegin(handle, kind, &find, folder.c_str()) != tandrel::kOk) return false;
  const ReleaseAtEnd end_search([&] { LYNAFindEnd(find); });
  for (;;) {
    Record record{};
    if (const tandrel::Code code = next(find, &record); code != tandrel::kOk)
      return code == tandrel::kNoMoreEntries;
    const ReleaseAtEnd free_record([&] { free(&record); });
    visit(record);
  }
}

}  // namespace

FsHandleGuard::FsHandleGuard(const std::wstring& serial_number, PhoneLink link) : link_(link) {
  // Without a claim the module could be loaded for the call and be gone again after it.
  if (claim_.library() == nullptr ||
      LYNAOpenFS(serial_number.c_str(), &link_.media, &handle_, &link_.device_id) != tandrel::kOk) {
    handle_ = nullptr;
  }
}

FsHandleGuard::~FsHandleGuard() {
  if (handle_ != nullptr) LYNACloseFS(handle_);
}

bool FsHandleGuard::for_each_folder(
    const std::wstring& folder,
    const std::function<void(const tandrel::FolderRecord&)>& visit) const {
  return search(handle_, tandrel::kFindFolders, folder, LYNAFindNextFolder,
                LYNAFreeFolderInfoStructure, visit);
}

bool FsHandleGuard::for_each_file(
    const std::wstring& folder,
    const std::function<void(const tandrel::FileRecord&)>& visit) const {
  return search(handle_, tandrel::kFindFiles, folder, LYNAFindNextFile, LYNAFreeFileInfoStructure,
                visit);
}

}  // namespace Halvane
