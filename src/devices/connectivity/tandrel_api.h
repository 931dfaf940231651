#pragma once

// What we call of Tandrel, the maker's connectivity library. It is installed separately and never
// linked: tandrel_calls.h finds these entry points at run time.
//
// Any text in a record may be null. Whatever Tandrel fills must be given back to the matching
// "Free" entry point. Paths begin with two backslashes and the memory's name, as in \\C:\data.

#include <cstdint>

namespace tandrel {

using Code = std::uint32_t;

inline constexpr Code kOk = 0;
inline constexpr Code kNotInitialized = 0x80100004;
inline constexpr Code kCancelled = 0x80100020;
inline constexpr Code kLibraryNotFound = 0x80100100;
inline constexpr Code kEntryPointNotFound = 0x80100101;
inline constexpr Code kConnectionLost = 0x80200006;
inline constexpr Code kNoMoreEntries = 0x80300000;
inline constexpr Code kFileNotFound = 0x80400004;
inline constexpr Code kFolderExists = 0x80500004;
inline constexpr Code kFolderNotFound = 0x80500005;
/// The result of an install, and a state during one: the phone waits for its user.
inline constexpr Code kUserActionNeeded = 0x100;

/// For the calls that may also succeed with a code other than kOk.
constexpr bool is_failure(Code code) {
  return (code & 0x80000000) != 0;
}

inline constexpr std::uint32_t kInterfaceVersion = 32;
inline constexpr std::uint32_t kRegister = 0x10;
inline constexpr std::uint32_t kUnregister = 0x20;

using DmHandle = struct DeviceManagerState*;
using FsHandle = struct FileSystemState*;
using FindHandle = struct FindState*;

// --- Devices

inline constexpr std::uint32_t kAnyMedia = 1;

inline constexpr std::uint32_t kGeneralInfo = 0x10000;
inline constexpr std::uint32_t kImsiInfo = 0x200000;
inline constexpr std::uint32_t kGenerationInfo = 0x300000;
inline constexpr std::uint32_t kIccidInfo = 0x400000;

inline constexpr std::uint32_t kCanInstallApplications = 0x20;
inline constexpr std::uint32_t kCanListApplications = 0x200;

/// The status word of a device notification.
struct DeviceStatus {
  // Kinds. The info byte of an update is kAdded or kRemoved in its turn.
  static constexpr std::uint32_t kAdded = 1;
  static constexpr std::uint32_t kRemoved = 2;
  static constexpr std::uint32_t kUpdated = 4;

  std::uint32_t kind() const { return word & 0xFFFF; }
  std::uint32_t info() const { return word >> 16 & 0xFF; }
  std::uint32_t media() const { return word >> 24; }

  std::uint32_t word;
};

struct DeviceRecord {
  const wchar_t* serial_number;
  const wchar_t* friendly_name;
  const wchar_t* model;
  const wchar_t* manufacturer;
  std::uint32_t unused[2];
};

struct GeneralInfo {
  std::uint32_t size;
  std::uint32_t device_class;
  const wchar_t* model;
  std::uint32_t unused[3];
  std::uint32_t capabilities;
};

/// The IMSI or the ICCID.
struct TextInfo {
  std::uint32_t size;
  const wchar_t* text;
};

struct GenerationInfo {
  std::uint32_t size;
  std::uint32_t unused;
  std::uint32_t generation;
};

/// Tandrel calls it on threads of its own.
class ILynkDevDeviceNotify {
 public:
  virtual void OnDeviceListUpdated() = 0;
  virtual void OnDeviceAdded(const wchar_t* serial_number, std::uint32_t status) = 0;
  virtual void OnDeviceRemoved(const wchar_t* serial_number, std::uint32_t status) = 0;
  virtual void OnDeviceUpdated(const wchar_t* serial_number, std::uint32_t status) = 0;

 protected:
  ~ILynkDevDeviceNotify() = default;
};

// --- Files

inline constexpr wchar_t kPhoneRoot[] = L"\\\\";

inline constexpr std::uint32_t kFindFolders = 0;
inline constexpr std::uint32_t kFindFiles = 0x80;
inline constexpr std::uint32_t kFolderBasics = 1;
inline constexpr std::uint32_t kFolderContentSize = 0x1004;
inline constexpr std::uint32_t kDeleteWithContent = 1;
inline constexpr std::uint32_t kMoveOverwriting = 8;
inline constexpr std::uint32_t kCopyToPhoneOverwriting = 0x14;
inline constexpr std::uint32_t kNewFileAttributes = 0x200;

/// A folder that a search has found.
struct FolderRecord {
  const wchar_t* name;
  std::uint32_t unused[3];
  const wchar_t* label;
  const wchar_t* memory_type;
};

struct FolderInfo {
  std::uint32_t unused[6];
  const wchar_t* second_text;
  const wchar_t* memory_type;
  std::uint32_t unused2[2];
  std::uint64_t free_bytes;
  std::uint64_t total_bytes;
  std::uint64_t used_bytes;
  std::uint64_t unused3;
  std::uint64_t content_size;
};

struct FolderContent {
  std::uint32_t size;  ///< Of this record; the caller sets it.
  const FolderInfo* info;
  const wchar_t* path;
  std::uint32_t unused[6];
};

struct FileRecord {
  const wchar_t* name;
  std::uint32_t attributes;
  std::uint64_t time;  ///< Taken as seconds since 1970.
  std::uint32_t size;
  std::uint32_t unused;
};

// --- Applications

inline constexpr std::uint32_t kListAllApplications = 0x1000;
inline constexpr std::uint32_t kSisInstaller = 1;
inline constexpr std::uint32_t kInstallOptions = 0x50010;
inline constexpr std::uint32_t kInstallFunction = 0x4000;
inline constexpr std::uint32_t kMaxInstallerPathLength = 255;

struct ApplicationRecord {
  std::uint32_t size;
  const wchar_t* name;
  std::uint32_t unused[9];
};

struct InstallerRecord {
  const wchar_t* path;
};

/// Tandrel calls it on a thread of its own while an install blocks its caller.
class ILynkFileNotify {
 public:
  virtual Code OnFSOperationState(std::uint32_t function, std::uint32_t state,
                                  std::uint32_t transferred_bytes, std::uint32_t all_bytes) = 0;
  virtual Code OnFSConnectionLost(std::uint32_t reason) = 0;
  virtual Code OnFSOtherEvent(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return kOk;
  }

 protected:
  ~ILynkFileNotify() = default;
};

using InitializeFunction = Code(std::uint32_t version, std::uint32_t flags);
using TerminateFunction = Code(std::uint32_t argument);

extern "C" {

// The module LynkDev.
InitializeFunction LynkDev_Initialize;
TerminateFunction LynkDev_Terminate;
std::uint32_t LynkDev_GetAPIVersion();
Code LYNAOpenDM(DmHandle* manager);
Code LYNACloseDM(DmHandle manager);
Code LYNAGetDeviceCount(DmHandle manager, std::uint32_t* count);
Code LYNAGetDevices(DmHandle manager, std::uint32_t* count, DeviceRecord* records);
Code LYNAGetDevice(DmHandle manager, const wchar_t* serial_number, DeviceRecord* record);
Code LYNAFreeDeviceStructure(std::uint32_t count, DeviceRecord* records);
Code LYNAGetDeviceInfo(DmHandle manager, const wchar_t* serial_number, std::uint32_t kind,
                       void** info);
Code LYNAFreeDeviceInfoStructure(std::uint32_t kind, void* info);
Code LYNARegisterDMNotifyIF(DmHandle manager, std::uint32_t action, ILynkDevDeviceNotify* sink);

// The module LynkFile.
InitializeFunction LynkFile_Initialize;
TerminateFunction LynkFile_Terminate;
std::uint32_t LynkFile_GetAPIVersion();
Code LYNAOpenFS(const wchar_t* serial_number, std::uint32_t* media, FsHandle* handle,
                std::uint32_t* device_id);
Code LYNACloseFS(FsHandle handle);
Code LYNAFindBegin(FsHandle handle, std::uint32_t kind, FindHandle* find, const wchar_t* folder);
Code LYNAFindNextFolder(FindHandle find, FolderRecord* record);
Code LYNAFindNextFile(FindHandle find, FileRecord* record);
Code LYNAFindEnd(FindHandle find);
Code LYNAGetFolderInfo(FsHandle handle, std::uint32_t options, std::uint32_t unused,
                       const wchar_t* folder, FolderContent* content, std::uint32_t unused2);
Code LYNAGetFileInfo(FsHandle handle, const wchar_t* name, FileRecord* record,
                     const wchar_t* folder);
Code LYNACreateFolder(FsHandle handle, const wchar_t* name, const wchar_t* folder);
Code LYNADeleteFolder(FsHandle handle, const wchar_t* name, std::uint32_t options,
                      const wchar_t* folder);
Code LYNADeleteFile(FsHandle handle, const wchar_t* name, const wchar_t* folder);
Code LYNARenameFile(FsHandle handle, const wchar_t* name, const wchar_t* new_name,
                    const wchar_t* folder);
Code LYNAMoveFile(FsHandle handle, std::uint32_t options, const wchar_t* name,
                  const wchar_t* folder, const wchar_t* target_folder);
Code LYNAMoveFolder(FsHandle handle, std::uint32_t options, const wchar_t* source,
                    const wchar_t* target, std::uint32_t unused);
Code LYNACopyFile(FsHandle handle, std::uint32_t options, std::uint32_t unused,
                  const wchar_t* local_file, const wchar_t* folder);
Code LYNAReadFile(FsHandle handle, FileRecord* record, char** data, std::uint32_t unused,
                  const wchar_t* folder);
Code LYNAWriteFile(FsHandle handle, const FileRecord* record, const char* data,
                   const wchar_t* folder);
char* LYNAAllocFileDataMemory(std::uint32_t size);
Code LYNAFreeFileDataMemory(char* data);
Code LYNAFreeFileInfoStructure(FileRecord* record);
Code LYNAFreeFolderInfoStructure(FolderRecord* record);
Code LYNAFreeFolderContentStructure(FolderContent* content);
Code LYNAListApplications(FsHandle handle, std::uint32_t options, std::uint32_t* count,
                          ApplicationRecord** records);
Code LYNAFreeApplicationInfoStructures(std::uint32_t count, ApplicationRecord** records);
Code LYNARegisterFSNotifyIF(FsHandle handle, std::uint32_t action, ILynkFileNotify* sink);
Code LYNAInstallApplication(FsHandle handle, std::uint32_t type, const InstallerRecord* installer,
                            std::uint32_t options, std::uint32_t unused, std::uint32_t unused2);
Code LYNACancel(FsHandle handle);

}  // extern "C"
}  // namespace tandrel
