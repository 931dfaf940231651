#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devices/connectivity/tandrel_calls.h"

namespace Halvane {

/// How Tandrel reaches a phone. Aligned so that an atomic of it needs no lock.
struct alignas(std::uint64_t) PhoneLink {
  std::uint32_t media = tandrel::kAnyMedia;
  std::uint32_t device_id = 0;
};

/// An open handle on a phone's file system. It keeps the module loaded, so records that come
/// through it stay readable for as long as it lives.
class FsHandleGuard {
 public:
  FsHandleGuard(const std::wstring& serial_number, PhoneLink link);
  ~FsHandleGuard();

  /// Null when the phone could not be opened.
  tandrel::FsHandle handle() const { return handle_; }
  /// As Tandrel has settled it.
  PhoneLink link() const { return link_; }

  // Both tell whether the search came to its end.
  bool for_each_folder(const std::wstring& folder,
                       const std::function<void(const tandrel::FolderRecord&)>& visit) const;
  bool for_each_file(const std::wstring& folder,
                     const std::function<void(const tandrel::FileRecord&)>& visit) const;

 private:
  TandrelModule::Claim claim_{LynkFile};
  PhoneLink link_;
  tandrel::FsHandle handle_ = nullptr;
};

}  // namespace Halvane
