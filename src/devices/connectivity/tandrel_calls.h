#pragma once

// Tandrel's entry points, to be called as if they were linked.

#include <type_traits>

#include "devices/connectivity/tandrel_api.h"
#include "devices/connectivity/tandrel_module.h"

namespace Halvane {

extern TandrelModule LynkDev;
extern TandrelModule LynkFile;
/// Nothing initialises it, so it is never loaded.
extern TandrelModule LynkInfo;

template <typename Function>
struct EntryPoint;

/// Answers kNotInitialized while its module is not loaded and kEntryPointNotFound when the module
/// lacks it; one that gives a pointer gives null.
template <typename Result, typename... Args>
struct EntryPoint<Result(Args...)> {
  Result operator()(Args... args) const {
    const TandrelModule::Claim claim(module);
    if (claim.library() == nullptr) return failure(tandrel::kNotInitialized);
    auto* function = claim.library()->template find<Result(Args...)>(name);
    return function == nullptr ? failure(tandrel::kEntryPointNotFound) : function(args...);
  }

  static Result failure([[maybe_unused]] tandrel::Code code) {
    if constexpr (std::is_pointer_v<Result>) {
      return nullptr;
    } else {
      return code;
    }
  }

  TandrelModule& module;
  const char* name;
};

#define HALVANE_ENTRY_POINT(module, name)                     \
  inline constexpr EntryPoint<decltype(tandrel::name)> name { \
    module, #name                                             \
  }

HALVANE_ENTRY_POINT(LynkDev, LynkDev_GetAPIVersion);
HALVANE_ENTRY_POINT(LynkDev, LYNAOpenDM);
HALVANE_ENTRY_POINT(LynkDev, LYNACloseDM);
HALVANE_ENTRY_POINT(LynkDev, LYNAGetDeviceCount);
HALVANE_ENTRY_POINT(LynkDev, LYNAGetDevices);
HALVANE_ENTRY_POINT(LynkDev, LYNAGetDevice);
HALVANE_ENTRY_POINT(LynkDev, LYNAFreeDeviceStructure);
HALVANE_ENTRY_POINT(LynkDev, LYNAGetDeviceInfo);
HALVANE_ENTRY_POINT(LynkDev, LYNAFreeDeviceInfoStructure);
HALVANE_ENTRY_POINT(LynkDev, LYNARegisterDMNotifyIF);

HALVANE_ENTRY_POINT(LynkFile, LynkFile_GetAPIVersion);
HALVANE_ENTRY_POINT(LynkFile, LYNAOpenFS);
HALVANE_ENTRY_POINT(LynkFile, LYNACloseFS);
HALVANE_ENTRY_POINT(LynkFile, LYNAFindBegin);
HALVANE_ENTRY_POINT(LynkFile, LYNAFindNextFolder);
HALVANE_ENTRY_POINT(LynkFile, LYNAFindNextFile);
HALVANE_ENTRY_POINT(LynkFile, LYNAFindEnd);
HALVANE_ENTRY_POINT(LynkFile, LYNAGetFolderInfo);
HALVANE_ENTRY_POINT(LynkFile, LYNAGetFileInfo);
HALVANE_ENTRY_POINT(LynkFile, LYNACreateFolder);
HALVANE_ENTRY_POINT(LynkFile, LYNADeleteFolder);
HALVANE_ENTRY_POINT(LynkFile, LYNADeleteFile);
HALVANE_ENTRY_POINT(LynkFile, LYNARenameFile);
HALVANE_ENTRY_POINT(LynkFile, LYNAMoveFile);
HALVANE_ENTRY_POINT(LynkFile, LYNAMoveFolder);
HALVANE_ENTRY_POINT(LynkFile, LYNACopyFile);
HALVANE_ENTRY_POINT(LynkFile, LYNAReadFile);
HALVANE_ENTRY_POINT(LynkFile, LYNAWriteFile);
HALVANE_ENTRY_POINT(LynkFile, LYNAAllocFileDataMemory);
HALVANE_ENTRY_POINT(LynkFile, LYNAFreeFileDataMemory);
HALVANE_ENTRY_POINT(LynkFile, LYNAFreeFileInfoStructure);
HALVANE_ENTRY_POINT(LynkFile, LYNAFreeFolderInfoStructure);
HALVANE_ENTRY_POINT(LynkFile, LYNAFreeFolderContentStructure);
HALVANE_ENTRY_POINT(LynkFile, LYNAListApplications);
HALVANE_ENTRY_POINT(LynkFile, LYNAFreeApplicationInfoStructures);
HALVANE_ENTRY_POINT(LynkFile, LYNARegisterFSNotifyIF);
HALVANE_ENTRY_POINT(LynkFile, LYNAInstallApplication);
HALVANE_ENTRY_POINT(LynkFile, LYNACancel);

#undef HALVANE_ENTRY_POINT

/// Gives something back to Tandrel when the scope ends. A claim on its module must outlive it.
template <typename Release>
class [[nodiscard]] ReleaseAtEnd {
 public:
  explicit ReleaseAtEnd(Release release) : release_(release) {}
  ~ReleaseAtEnd() { release_(); }
  ReleaseAtEnd(const ReleaseAtEnd&) = delete;
  ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;

 private:
  Release release_;
};

}  // namespace Halvane
