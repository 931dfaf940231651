// Both modules of a Tandrel whose phones are those of PhoneWorld. Each memory is a folder.

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "support/phone_world.h"

namespace tandrel {

// Has no content, because its address alone serves as the handle.
struct DeviceManagerState {};

// What an open file-system handle points to. It keeps the serial number and not the phone, so each
// call looks the phone up again and notices when it has been pulled.
struct FileSystemState {
  std::wstring serial_number;
  // Belongs to whoever registered it; null while there is none.
  ILynkFileNotify* sink = nullptr;
};

// A snapshot that LYNAFindBegin takes and the two "next" calls empty from the front, so later
// changes in the folder do not show. Files and folders below a memory use only the name.
struct FindState {
  std::deque<support::SimulatedMemory> found;
};

namespace {

namespace fs = std::filesystem;
using support::SimulatedMemory;
using support::SimulatedPhone;

constexpr Code kFailed = 0x80000001;

support::PhoneWorld& world() {
  return support::PhoneWorld::instance();
}

/// What a module has handed out. It is all freed when the module ends, as a real one's memory would
/// be.
class Loans {
 public:
  template <typename Value>
  Value* lend(const char* kind, Value value) {
    // The map keeps the value alive through a shared_ptr<void>, which still destroys it as a
    // Value. The plain pointer is good until take_back() or end().
    const auto owner = std::make_shared<Value>(std::move(value));
    keep(kind, owner.get(), owner);
    return owner.get();
  }

  /// For a record, which is known by one of its texts.
  void keep(const char* kind, const void* key, std::shared_ptr<void> owner) {
    const std::lock_guard lock(mutex_);
    // The key need not be the owner's address. A record comes back with nothing but a text
    // pointer, and erasing that key frees the whole copy behind it.
    loans_[key] = {kind, std::move(owner)};
  }

  // Compares the address without reading through it, so a handle that has been closed can be
  // refused.
  bool has(const void* key) {
    const std::lock_guard lock(mutex_);
    return loans_.contains(key);
  }

  Code take_back(const void* key) {
    const std::lock_guard lock(mutex_);
    // Null is accepted, as free() does. A second release of the same address erases nothing and
    // becomes a complaint.
    if (key == nullptr || loans_.erase(key) == 1) return kOk;
    world().complain("released something unknown");
    return kFailed;
  }

  void end() {
    const std::lock_guard lock(mutex_);
    // The complaint carries the kind given at lending, which is the text that a test can tolerate.
    for (const auto& [key, loan] : loans_) world().complain("never released: " + loan.first);
    loans_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<const void*, std::pair<std::string, std::shared_ptr<void>>> loans_;
};

// Two sets, because the two modules end separately and each reports only its own leaks.
Loans device_loans;
Loans file_loans;
// Runs from LynkDev_Initialize to LynkDev_Terminate. It must be joined before the module is
// unloaded, since destroying a joinable thread ends the program.
std::thread notifier;
// Atomic, because callers set it while the notifier thread reads it.
std::atomic<ILynkDevDeviceNotify*> device_sink;

void send_notifications() {
  // Blocks until there is news, and ends once set_listening(false) makes the answer empty.
  while (const auto notification = world().next_notification()) {
    // Read once, so that the test for null and the calls below use the same pointer.
    ILynkDevDeviceNotify* sink = device_sink;
    if (sink == nullptr) continue;
    const wchar_t* serial_number = notification->serial_number.c_str();
    // The status from plug() also carries the media in its upper bits, so it cannot be compared
    // with a kind directly.
    const std::uint32_t kind = DeviceStatus{notification->status}.kind();
    if (kind == DeviceStatus::kAdded) sink->OnDeviceAdded(serial_number, notification->status);
    if (kind == DeviceStatus::kRemoved) sink->OnDeviceRemoved(serial_number, notification->status);
    if (kind == DeviceStatus::kUpdated) sink->OnDeviceUpdated(serial_number, notification->status);
    sink->OnDeviceListUpdated();
  }
}

void describe(const SimulatedPhone& phone, DeviceRecord& record) {
  // The record holds bare pointers into this copy, which never moves, so even short texts stored
  // inside the strings stay in place. The loan goes by the address of the serial number, the field
  // by which LYNAFreeDeviceStructure returns it. The model given here differs from the phone's
  // own, which shows whether a caller took it from the list or from the general info.
  const auto copy = std::make_shared<SimulatedPhone>(phone);
  record = {copy->serial_number.c_str(),
            copy->name.empty() ? nullptr : copy->name.c_str(),
            L"model of the list",
            L"Vexal",
            {}};
  device_loans.keep("device record", record.serial_number, copy);
}

template <typename Info>
void lend_info(const SimulatedPhone& phone, void** out, Info (*make)(const SimulatedPhone&)) {
  const auto owner = std::make_shared<std::pair<SimulatedPhone, Info>>(phone, Info{});
  // Made from the copy and not from `phone`, since an Info points into the phone's texts and both
  // must live equally long. The address of the Info is what the caller gets and later gives back.
  owner->second = make(owner->first);
  device_loans.keep("device info", *out = &owner->second, owner);
}

const wchar_t* lend_text(const char* kind, const std::wstring& text) {
  // Callers receive a bare pointer, which is also the key of the loan, so the string must stay
  // unchanged while it is lent.
  const auto owner = std::make_shared<std::wstring>(text);
  file_loans.keep(kind, owner->c_str(), owner);
  return owner->c_str();
}

// Not through fs::path's wide conversions, which know only ASCII.
fs::path narrow(const std::wstring& text) {
  // wchar_t has 32 bits on Linux, so each one is a whole code point and can be copied as it is.
  return std::u32string(text.begin(), text.end());
}

std::wstring wide(const fs::path& path) {
  const std::u32string text = path.u32string();
  return {text.begin(), text.end()};
}

/// The file that a phone's path stands for. Names match in any case.
struct Place {
  // Resolves a path in three steps: the handle to a phone, the start of the path to a memory, and
  // the rest to a file below that memory's folder. A step that fails leaves `memory` empty, which
  // expect() reports as a lost connection.
  Place(FsHandle handle, std::wstring phone_path, const wchar_t* name = L"") {
    const auto phone =
        file_loans.has(handle) ? world().find_phone(handle->serial_number) : std::nullopt;
    if (!phone) return;
    for (const SimulatedMemory& candidate : phone->memories) {
      if (phone_path.starts_with(kPhoneRoot + candidate.name)) memory = candidate;
    }
    if (!memory) return;
    // Cuts the two characters of the root and the memory's name, then adds the file: from
    // \\E:\cities with the name qf, four characters go and \cities\qf remains.
    phone_path.erase(0, 2 + memory->name.size()).append(L"\\").append(name);
    // Tested before the separators are turned round, as a forward slash from the caller could not
    // be told from a converted one afterwards. The name has been appended already, so it is
    // covered too.
    if (phone_path.find_first_of(L'/') != std::wstring::npos ||
        phone_path.find(L"..") != std::wstring::npos) {
      world().complain("a path that no phone takes");
    }
    std::ranges::replace(phone_path, L'\\', L'/');
    path = memory->folder;
    // Goes level by level, so that each folder on the way can match in another case. A path that
    // ends in a separator yields an empty last part, which is skipped.
    for (const fs::path& part : narrow(phone_path).relative_path()) {
      if (!part.empty()) path = entry_of(path, part);
    }
  }

  // When nothing matches, or the folder cannot be read, the name comes back as it was asked for.
  // The calls that create or write a file depend on that.
  static fs::path entry_of(const fs::path& folder, const fs::path& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) return entry;
    }
    return folder / name;
  }

  /// kOk when there is something of this type here.
  Code expect(fs::file_type type) const {
    // Comes first, because without a memory there is no path to look at.
    if (!memory) return kConnectionLost;
    std::error_code error;
    // A missing entry has a type of its own and raises no exception here. Something of the wrong
    // type counts as not found, for instance a file where a folder is expected.
    if (fs::status(path, error).type() == type) return kOk;
    return type == fs::file_type::directory ? kFolderNotFound : kFileNotFound;
  }

  std::optional<SimulatedMemory> memory;
  fs::path path;
};

std::uint64_t size_below(const fs::path& folder) {
  std::uint64_t size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    size += entry.is_regular_file() ? entry.file_size() : 0;
  return size;
}

// A target without a memory has an empty path, so the rename fails. It also fails between memories
// whose folders lie on different file systems, since a rename cannot cross them.
Code move(const Place& source, fs::file_type type, const Place& target) {
  // Works because kOk is zero, as do ENTER and the other tests of this form.
  if (const Code code = source.expect(type)) return code;
  std::error_code error;
  fs::rename(source.path, target.path, error);
  return error ? kFailed : kOk;
}

}  // namespace

/// Counts the call and lets a test make it fail.
#define ENTER() \
  if (const Code hook_code = world().enter(__func__)) return hook_code

Code LynkDev_Initialize(std::uint32_t version, std::uint32_t) {
  ENTER();
  if (version != kInterfaceVersion) return kFailed;
  // Must come before the thread starts, which would otherwise find nobody listening and end at
  // once.
  world().set_listening(true);
  notifier = std::thread(send_notifications);
  return kOk;
}

Code LynkDev_Terminate(std::uint32_t) {
  // The order matters: this wakes the notifier, the join waits until it is done with the sink, and
  // only then are the sink and the loans dropped. The hook comes last, so everything is cleaned up
  // even when a test makes this call fail.
  world().set_listening(false);
  if (notifier.joinable()) notifier.join();
  device_sink = nullptr;
  device_loans.end();
  return world().enter(__func__);
}

std::uint32_t LynkDev_GetAPIVersion() {
  return kInterfaceVersion;
}

Code LYNAOpenDM(DmHandle* manager) {
  // A hook that fails the call returns from here, before the output is written.
  ENTER();
  *manager = device_loans.lend("device manager", DeviceManagerState{});
  return kOk;
}

Code LYNACloseDM(DmHandle manager) {
  return device_loans.take_back(manager);
}

Code LYNAGetDeviceCount(DmHandle, std::uint32_t* count) {
  ENTER();
  *count = static_cast<std::uint32_t>(world().phones().size());
  return kOk;
}

Code LYNAGetDevices(DmHandle, std::uint32_t* count, DeviceRecord* records) {
  ENTER();
  const auto phones = world().phones();
  *count = std::min(*count, static_cast<std::uint32_t>(phones.size()));
  // On entry the count is the room in `records`, and by now it is the number to fill: with room
  // for one and two phones plugged, only the first is described.
  for (std::uint32_t i = 0; i < *count; ++i) describe(phones[i], records[i]);
  return kOk;
}

Code LYNAGetDevice(DmHandle manager, const wchar_t* serial_number, DeviceRecord* record) {
  ENTER();
  const auto phone = world().find_phone(serial_number);
  // The manager must still be on loan, so a lookup through a closed one fails even if the phone is
  // there.
  if (!phone || !device_loans.has(manager)) return kFailed;
  describe(*phone, *record);
  return kOk;
}

Code LYNAFreeDeviceStructure(std::uint32_t count, DeviceRecord* records) {
  // An unknown record is reported as a complaint, not through the result.
  for (std::uint32_t i = 0; i < count; ++i) device_loans.take_back(records[i].serial_number);
  return kOk;
}

Code LYNAGetDeviceInfo(DmHandle, const wchar_t* serial_number, std::uint32_t kind, void** info) {
  ENTER();
  using Phone = const SimulatedPhone&;
  const auto phone = world().find_phone(serial_number);
  if (!phone) return kConnectionLost;
  if (kind == kGeneralInfo) {
    // The plus turns the lambda into a plain function pointer, from which the compiler can deduce
    // Info. A lambda itself would not match the parameter.
    lend_info(
        *phone, info, +[](Phone p) {
          return GeneralInfo{0,
                             p.device_class,
                             p.model.c_str(),
                             {},
                             kCanInstallApplications | kCanListApplications};
        });
  }
  if (kind == kImsiInfo)
    lend_info(
        *phone, info, +[](Phone p) {
          return TextInfo{0, p.imsi.c_str()};
        });
  if (kind == kIccidInfo)
    lend_info(
        *phone, info, +[](Phone p) {
          return TextInfo{0, p.iccid.c_str()};
        });
  if (kind == kGenerationInfo)
    lend_info(
        *phone, info, +[](Phone p) {
          return GenerationInfo{0, 0, p.generation};
        });
  return kOk;
}

Code LYNAFreeDeviceInfoStructure(std::uint32_t, void* info) {
  return device_loans.take_back(info);
}

Code LYNARegisterDMNotifyIF(DmHandle, std::uint32_t action, ILynkDevDeviceNotify* sink) {
  ENTER();
  // Any action other than kRegister removes the sink.
  device_sink = action == kRegister ? sink : nullptr;
  return kOk;
}

Code LynkFile_Initialize(std::uint32_t version, std::uint32_t) {
  ENTER();
  return version == kInterfaceVersion ? kOk : kFailed;
}

Code LynkFile_Terminate(std::uint32_t) {
  // Leaks are reported before the hook gets a say, so a test that fails this call still sees them.
  file_loans.end();
  return world().enter(__func__);
}

std::uint32_t LynkFile_GetAPIVersion() {
  return kInterfaceVersion;
}

Code LYNAOpenFS(const wchar_t* serial_number, std::uint32_t* media, FsHandle* handle,
                std::uint32_t* device_id) {
  ENTER();
  const auto phone = world().find_phone(serial_number);
  // A caller may ask for any media and learns the actual one through the same variable. A specific
  // media has to be the phone's own.
  if (!phone || (*media != kAnyMedia && *media != phone->media)) return kConnectionLost;
  *media = phone->media;
  *device_id = 7;
  *handle = file_loans.lend("file-system handle", FileSystemState{serial_number});
  return kOk;
}

Code LYNACloseFS(FsHandle handle) {
  // Has to be read before take_back(), which frees the state behind the handle.
  if (handle->sink != nullptr) world().complain("closed with a sink registered");
  return file_loans.take_back(handle);
}

Code LYNAFindBegin(FsHandle handle, std::uint32_t kind, FindHandle* find, const wchar_t* folder) {
  ENTER();
  FindState state;
  // Made a string so that the texts are compared and not the pointers. The root lists the memories
  // whatever kind was asked for, and a phone that has been pulled gives an empty list instead of
  // an error.
  if (folder == std::wstring(kPhoneRoot)) {
    const auto memories =
        world().find_phone(handle->serial_number).value_or(SimulatedPhone()).memories;
    state.found.assign(memories.begin(), memories.end());
  } else {
    const Place place(handle, folder);
    if (const Code code = place.expect(fs::file_type::directory)) return code;
    for (const auto& entry : fs::directory_iterator(place.path)) {
      // Keeps an entry when being a folder agrees with what was asked, so one loop serves both
      // searches.
      if (entry.is_directory() == (kind == kFindFolders))
        state.found.push_back({wide(entry.path().filename()), nullptr, {}});
    }
  }
  *find = file_loans.lend("search", std::move(state));
  return kOk;
}

Code LYNAFindNextFolder(FindHandle find, FolderRecord* record) {
  ENTER();
  // The regular end of a search, which can be answered repeatedly. The search still has to be
  // released with LYNAFindEnd.
  if (find->found.empty()) return kNoMoreEntries;
  *record = {
      lend_text("folder record", find->found.front().name), {}, nullptr, find->found.front().type};
  // Only after the name has been copied into a loan of its own, so the record outlives both this
  // entry and the search.
  find->found.pop_front();
  return kOk;
}

Code LYNAFindNextFile(FindHandle find, FileRecord* record) {
  ENTER();
  if (find->found.empty()) return kNoMoreEntries;
  record->name = lend_text("file record", find->found.front().name);
  find->found.pop_front();
  return kOk;
}

Code LYNAFindEnd(FindHandle find) {
  return file_loans.take_back(find);
}

Code LYNAGetFolderInfo(FsHandle handle, std::uint32_t options, std::uint32_t, const wchar_t* folder,
                       FolderContent* content, std::uint32_t) {
  ENTER();
  const Place place(handle, folder);
  // The caller states the size of its structure beforehand, and a different one is refused.
  if (content->size != sizeof *content) return kFailed;
  if (const Code code = place.expect(fs::file_type::directory)) return code;
  FolderInfo info{};
  info.memory_type = place.memory->type;
  info.total_bytes = SimulatedPhone::kMemorySize;
  // Measured over the whole memory, not the folder asked about: 4,000 bytes of files anywhere on
  // it leave 999,996,000 free.
  info.used_bytes = size_below(place.memory->folder);
  info.free_bytes = info.total_bytes - info.used_bytes;
  // Walks the folder only on request; otherwise the field stays 0.
  if (options == kFolderContentSize) info.content_size = size_below(place.path);
  // Two separate loans, and LYNAFreeFolderContentStructure has to return both.
  content->info = file_loans.lend("folder info", info);
  content->path = lend_text("folder path", folder);
  return 1;  // This call may succeed with a code other than kOk.
}

Code LYNAGetFileInfo(FsHandle handle, const wchar_t* name, FileRecord* record,
                     const wchar_t* folder) {
  ENTER();
  const Place place(handle, folder, name);
  if (const Code code = place.expect(fs::file_type::regular)) return code;
  struct stat status {};
  // Gives the time in seconds since the Unix epoch, whereas the clock of std::filesystem leaves
  // its epoch open.
  stat(place.path.c_str(), &status);
  *record = {lend_text("file record", name), 0, static_cast<std::uint64_t>(status.st_mtime),
             static_cast<std::uint32_t>(status.st_size), 0};
  return kOk;
}

Code LYNACreateFolder(FsHandle handle, const wchar_t* name, const wchar_t* folder) {
  ENTER();
  const Place place(handle, folder, name);
  if (place.expect(fs::file_type::directory) == kOk) return kFolderExists;
  // Makes a single level, so a missing parent is a failure, and so is a file of the same name. A
  // place without a memory ends here as well, with an empty path.
  return mkdir(place.path.c_str(), 0777) == 0 ? kOk : kFailed;
}

Code LYNADeleteFolder(FsHandle handle, const wchar_t* name, std::uint32_t, const wchar_t* folder) {
  ENTER();
  const Place place(handle, folder, name);
  if (const Code code = place.expect(fs::file_type::directory)) return code;
  // Takes the contents along; the folder need not be empty.
  fs::remove_all(place.path);
  return kOk;
}

Code LYNADeleteFile(FsHandle handle, const wchar_t* name, const wchar_t* folder) {
  ENTER();
  const Place place(handle, folder, name);
  if (const Code code = place.expect(fs::file_type::regular)) return code;
  return fs::remove(place.path) ? kOk : kFailed;
}

Code LYNARenameFile(FsHandle handle, const wchar_t* name, const wchar_t* new_name,
                    const wchar_t* folder) {
  ENTER();
  const Place target(handle, folder, new_name);
  // The folder must end in a backslash for this call. An existing target is refused because a
  // rename would silently replace it, and as names match in any case, changing only the case of a
  // name is refused too.
  if (!std::wstring(folder).ends_with(L'\\') || fs::exists(target.path)) return kFailed;
  return move({handle, folder, name}, fs::file_type::regular, target);
}

Code LYNAMoveFile(FsHandle handle, std::uint32_t, const wchar_t* name, const wchar_t* folder,
                  const wchar_t* target_folder) {
  ENTER();
  // The file keeps its name. Unlike in LYNARenameFile, a file already at the target is replaced.
  return move({handle, folder, name}, fs::file_type::regular, {handle, target_folder, name});
}

Code LYNAMoveFolder(FsHandle handle, std::uint32_t, const wchar_t* source, const wchar_t* target,
                    std::uint32_t) {
  ENTER();
  // The target is the full new path of the folder, not the folder to put it into.
  return move({handle, source}, fs::file_type::directory, {handle, target});
}

Code LYNACopyFile(FsHandle handle, std::uint32_t, std::uint32_t, const wchar_t* local_file,
                  const wchar_t* folder) {
  ENTER();
  // The call has no parameter for the new name, so the local file's own is used. If the phone has
  // it in another case, that file is overwritten.
  const Place target(handle, folder, wide(narrow(local_file).filename()).c_str());
  std::error_code error;
  return target.memory && fs::copy_file(narrow(local_file), target.path,
                                        fs::copy_options::overwrite_existing, error)
             ? kOk
             : kFailed;
}

Code LYNAReadFile(FsHandle handle, FileRecord* record, char** data, std::uint32_t,
                  const wchar_t* folder) {
  ENTER();
  const Place place(handle, folder, record->name);
  if (const Code code = place.expect(fs::file_type::regular)) return code;
  record->size = static_cast<std::uint32_t>(fs::file_size(place.path));
  *data = LYNAAllocFileDataMemory(record->size);
  // There is no buffer for an empty file, or when a test fails the allocation; then nothing is
  // read and the call still succeeds, so a caller has to look at the pointer.
  std::ifstream(place.path, std::ios::binary).read(*data, *data == nullptr ? 0 : record->size);
  return kOk;
}

Code LYNAWriteFile(FsHandle handle, const FileRecord* record, const char* data,
                   const wchar_t* folder) {
  ENTER();
  // The flush brings a full medium to light while the result can still report it. Without it, the
  // error would surface only in the destructor and be lost.
  return std::ofstream(Place(handle, folder, record->name).path, std::ios::binary)
                 .write(data, record->size)
                 .flush()
             ? kOk
             : kFailed;
}

char* LYNAAllocFileDataMemory(std::uint32_t size) {
  // Only a pointer can be returned, so a hook's code becomes null. LYNAReadFile allocates through
  // here too, and its allocations are counted along with the callers' own.
  if (world().enter(__func__) != kOk || size == 0) return nullptr;
  const auto bytes = std::make_shared<std::vector<char>>(size);
  file_loans.keep("file data", bytes->data(), bytes);
  return bytes->data();
}

Code LYNAFreeFileDataMemory(char* data) {
  return file_loans.take_back(data);
}

Code LYNAFreeFileInfoStructure(FileRecord* record) {
  return file_loans.take_back(record->name);
}

Code LYNAFreeFolderInfoStructure(FolderRecord* record) {
  return file_loans.take_back(record->name);
}

Code LYNAFreeFolderContentStructure(FolderContent* content) {
  // A plain "|" and not "||", so that the path is given back even if the first release fails. The
  // sum is kOk only if both were.
  return file_loans.take_back(content->info) | file_loans.take_back(content->path);
}

Code LYNAListApplications(FsHandle, std::uint32_t, std::uint32_t* count,
                          ApplicationRecord** records) {
  ENTER();
  *count = 1;
  *records = file_loans.lend("application records", ApplicationRecord{0, L"Maps", {}});
  return kOk;
}

Code LYNAFreeApplicationInfoStructures(std::uint32_t, ApplicationRecord** records) {
  return file_loans.take_back(*records);
}

Code LYNARegisterFSNotifyIF(FsHandle handle, std::uint32_t action, ILynkFileNotify* sink) {
  ENTER();
  // Kept per handle, and to be removed before LYNACloseFS, which complains otherwise.
  handle->sink = action == kRegister ? sink : nullptr;
  return kOk;
}

Code LYNAInstallApplication(FsHandle handle, std::uint32_t, const InstallerRecord* installer,
                            std::uint32_t, std::uint32_t, std::uint32_t) {
  ENTER();
  const auto script = world().install_script();
  Code code = kOk;
  // The script calls the sink from another thread, so a sink must be registered by then. The join
  // makes this call last as long as the installation and keeps `code` alive for the thread that
  // writes it. Without a script the installation succeeds at once.
  if (script) std::thread([&] { code = script(narrow(installer->path), *handle->sink); }).join();
  return code;
}

Code LYNACancel(FsHandle) {
  // Only counts the call and runs the hook. Whether a running script stops is up to the test.
  return world().enter(__func__);
}

}  // namespace tandrel
