#include "devices/connectivity/qrv_file_system.h"

#include <algorithm>
#include <limits>

#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "halvane/phone.h"
#include "platform/local_path.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

using tandrel::Code;
using tandrel::kOk;

ConnectionType connection_type_of(std::uint32_t media) {
  constexpr std::pair<std::uint32_t, ConnectionType> kLinks[] = {{0x10, CONNECTION_LINK_0},
                                                                 {0x08, CONNECTION_LINK_1},
                                                                 {0x02, CONNECTION_LINK_2},
                                                                 {0x04, CONNECTION_LINK_3}};
  for (const auto& [bit, type] : kLinks) {
    if ((media & bit) != 0) return type;
  }
  return CONNECTION_UNKNOWN;
}

/// What Tandrel tells about a folder. The guard must outlive it.
class FolderQuery {
 public:
  FolderQuery(const char* name, const FsHandleGuard& guard, std::uint32_t options,
              const std::wstring& path) {
    content_.size = sizeof content_;
    code_ = LYNAGetFolderInfo(guard.handle(), options, 0, path.c_str(), &content_, 0);
    if (!succeeded())
      Tracer::TraceInfo("%s: LYNAGetFolderInfo for '%s' failed with 0x%X", name, path, code_);
  }
  ~FolderQuery() { LYNAFreeFolderContentStructure(&content_); }
  FolderQuery(const FolderQuery&) = delete;
  FolderQuery& operator=(const FolderQuery&) = delete;

  bool succeeded() const { return !tandrel::is_failure(code_); }
  Code code() const { return code_; }
  const wchar_t* path() const { return content_.path; }
  tandrel::FolderInfo info() const {
    return content_.info == nullptr ? tandrel::FolderInfo{} : *content_.info;
  }

 private:
  tandrel::FolderContent content_{};
  Code code_;
};

bool is_open(const char* name, const FsHandleGuard& guard) {
  if (guard.handle() == nullptr) Tracer::TraceError("%s: unable to get file system handle", name);
  return guard.handle() != nullptr;
}

/// A name that would make a listed path lead anywhere but into its folder is left out.
void append_listed(const std::wstring& folder, const wchar_t* listed_name,
                   std::vector<std::wstring>& paths) {
  const std::wstring name = to_wstring_or_empty(listed_name);
  if (path_names(name) == std::vector{name}) paths.push_back(path_combine(folder, name));
}

}  // namespace

std::unique_ptr<QRVFileSystem> QRVFileSystem::get_file_system(const Phone& phone,
                                                              const std::wstring& memory_name) {
  try {
    const FsHandleGuard guard(phone.serial_number(), {});
    if (guard.handle() == nullptr) {
      Tracer::TraceError("error opening filesystem for drive %s at phone %s", memory_name,
                         phone.friendly_name());
      return nullptr;
    }
    std::unique_ptr<QRVFileSystem> found;
    guard.for_each_folder(tandrel::kPhoneRoot, [&](const tandrel::FolderRecord& memory) {
      if (found || to_wstring_or_empty(memory.name) != memory_name) return;
      found = std::make_unique<QRVFileSystem>(phone.serial_number(), guard.link(),
                                              tandrel::kPhoneRoot + memory_name);
    });
    return found;
  } catch (const std::exception&) {
    Tracer::TraceError("exception in get_file_system(%s)", memory_name);
    return nullptr;
  }
}

QRVFileSystem::QRVFileSystem(std::wstring serial_number, PhoneLink link, const std::wstring& path)
    : FileSystem(connection_type_of(link.media)),
      serial_number_(std::move(serial_number)),
      link_(link) {
  Tracer::TraceInfo("creating QRVFileSystem SN:%s media:0x%X drive:%s", serial_number_, link.media,
                    path);
  const auto unreadable = [&](const std::string& call) {
    return UnreadableMemory(call + " failed on QRVFileSystem, drive " + to_string(path) + ".");
  };
  const FsHandleGuard guard = OpenFS();
  if (guard.handle() == nullptr) throw unreadable("LYNAOpenFS");
  const FolderQuery memory("Halvane::QRVFileSystem::QRVFileSystem", guard, tandrel::kFolderBasics,
                           path);
  if (!memory.succeeded()) throw unreadable("LYNAGetFolderInfo");

  const tandrel::FolderInfo info = memory.info();
  Tracer::TraceInfo(
      "LYNAGetFolderInfo() for %s reports: bytes_total:%I64d, bytes_free:%I64d, bytes_used:%I64d",
      path, info.total_bytes, info.free_bytes, info.used_bytes);
  root_ = to_wstring_or_empty(memory.path());
  memory_type_ = info.memory_type == nullptr ? kDefaultMemoryType : info.memory_type;
  total_bytes_ = info.total_bytes;
  free_bytes_ = info.free_bytes;
}

QRVFileSystem::~QRVFileSystem() {
  Tracer::TraceInfo("QRVFileSystem destructor");
}

void QRVFileSystem::reconnect(const FileSystem& fresh) {
  const auto* memory = dynamic_cast<const QRVFileSystem*>(&fresh);
  if (memory == nullptr) return;
  // The phone may be back over another link, or with another card.
  link_ = memory->link_.load();
  set_connection_type(memory->connection_type());
  total_bytes_ = memory->total_bytes_.load();
  free_bytes_ = memory->free_bytes_.load();
}

std::optional<QRVFileSystem::Location> QRVFileSystem::locate(const std::wstring& path) const {
  const auto names = path_names_below(root_, path);
  if (!names) return std::nullopt;
  std::wstring plain = root_;
  for (const std::wstring& name : *names) plain = path_combine(plain, name);
  return Location{plain, directory_part(plain), file_name_part(plain)};
}

template <typename Operation>
int QRVFileSystem::call_phone(const Call& call, const std::wstring& path, Operation operation) {
  try {
    const auto location = locate(path);
    if (!location) {
      Tracer::TraceError("%s: %s does not lie below %s", call.name, path, root_);
      return call.failure;
    }
    const FsHandleGuard guard = OpenFS();
    return is_open(call.name, guard) ? operation(guard, *location) : call.failure;
  } catch (const std::exception&) {
    if (call.exception_text == nullptr) {
      Tracer::TraceError("exception in %s (%s)", call.name, path);
    } else {
      Tracer::TraceError(call.exception_text, call.first, call.second);
    }
    return RC_FAILED;
  }
}

/// The result of an operation that has changed how much space is free.
int QRVFileSystem::changed() {
  space_stale_ = true;
  return RC_OK;
}

int QRVFileSystem::fetch_sub_directories(const FileEntry& folder, std::vector<FileEntry>& folders) {
  Tracer::TraceInfo("QRVFileSystem::fetch_sub_directories(%s)", folder.path());
  std::vector<std::wstring> paths;
  const int result = call_phone({"Halvane::QRVFileSystem::fetch_sub_directories"}, folder.path(),
                                [&](const FsHandleGuard& guard, const Location& at) {
                                  const auto add = [&](const tandrel::FolderRecord& found) {
                                    append_listed(at.path, found.name, paths);
                                  };
                                  return guard.for_each_folder(at.path, add) ? RC_OK : RC_FAILED;
                                });
  folders.clear();
  for (std::wstring& path : paths) folders.emplace_back(*this, std::move(path));
  return result;
}

int QRVFileSystem::fetch_filenames(const FileEntry& folder, std::vector<std::wstring>& paths) {
  constexpr char kName[] = "Halvane::QRVFileSystem::fetch_filenames";
  paths.clear();
  const Call call{kName, "exception in QRVFileSystem::fetch_filenames(%s)", root_};
  return call_phone(call, folder.path(), [&](const FsHandleGuard& guard, const Location& at) {
    const auto add = [&](const tandrel::FileRecord& found) {
      append_listed(at.path, found.name, paths);
    };
    return guard.for_each_file(at.path, add) ? RC_OK : RC_FAILED;
  });
}

/// The record comes without its name.
int QRVFileSystem::read_file_record(const Call& call, const std::wstring& path,
                                    tandrel::FileRecord& record) {
  return call_phone(call, path, [&](const FsHandleGuard& guard, const Location& at) {
    tandrel::FileRecord found{};
    const Code code = LYNAGetFileInfo(guard.handle(), at.name.c_str(), &found, at.folder.c_str());
    record = found;
    record.name = nullptr;
    LYNAFreeFileInfoStructure(&found);
    return code == kOk ? RC_OK : RC_FILE_SYSTEM_FAILED;
  });
}

int QRVFileSystem::get_file_size(const std::wstring& path, std::uint64_t& size) {
  tandrel::FileRecord record{};
  const Call call{"Halvane::QRVFileSystem::get_file_size",
                  "exception in QRVFileSystem::get_file_size(%s)", path};
  const int result = read_file_record(call, path, record);
  if (result == RC_OK) size = record.size;
  return result;
}

int QRVFileSystem::get_time(const std::wstring& path, FileTime& time) {
  Tracer::TraceInfo("QRVFileSystem::get_time(%s)", path);
  tandrel::FileRecord record{};
  const int result = read_file_record({"Halvane::QRVFileSystem::get_time"}, path, record);
  if (result == RC_OK) time = {.last_write = record.time};
  return result;
}

int QRVFileSystem::get_directory_size(const std::wstring& path, std::uint64_t& size) {
  const TraceFn trace("Halvane::QRVFileSystem::get_directory_size");
  return call_phone({trace.name()}, path, [&](const FsHandleGuard& guard, const Location& at) {
    const FolderQuery folder(trace.name(), guard, tandrel::kFolderContentSize, at.path);
    if (!folder.succeeded()) return RC_FILE_SYSTEM_FAILED;
    size = folder.info().content_size;
    Tracer::TraceDebug("%s (%s): size=%I64d ret=0x%X", trace.name(), path, size, folder.code());
    return RC_OK;
  });
}

bool QRVFileSystem::file_exists(const std::wstring& path) {
  std::uint64_t size = 0;
  const bool exists = get_file_size(path, size) == RC_OK;
  Tracer::TraceInfo("%s: %s: %s", "Halvane::QRVFileSystem::file_exists", path,
                    true_or_false(exists));
  return exists;
}

bool QRVFileSystem::directory_exists(const std::wstring& path) {
  constexpr char kName[] = "Halvane::QRVFileSystem::directory_exists";
  Tracer::TraceDebug("%s (%s)", kName, path);
  const Call call{kName, "exception in %s(%s)", kName, path};
  return RC_OK == call_phone(call, path, [&](const FsHandleGuard& guard, const Location& at) {
           return FolderQuery(kName, guard, tandrel::kFolderBasics, at.path).succeeded()
                      ? RC_OK
                      : RC_FAILED;
         });
}

int QRVFileSystem::read_file(const std::wstring& path, std::vector<char>& bytes) {
  constexpr char kName[] = "Halvane::QRVFileSystem::read_file";
  Tracer::TraceInfo("%s(%s)", kName, path);
  const Call call{kName, "exception in %s(%s)", kName, path};
  return call_phone(call, path, [&](const FsHandleGuard& guard, const Location& at) {
    tandrel::FileRecord record{};
    record.name = at.name.c_str();
    char* data = nullptr;
    if (const Code code = LYNAReadFile(guard.handle(), &record, &data, 0, at.folder.c_str());
        code != kOk) {
      Tracer::TraceError("%s: error (0x%X) reading file %s", kName, code, path);
      return RC_FILE_SYSTEM_FAILED;
    }
    const ReleaseAtEnd free_data([&] { LYNAFreeFileDataMemory(data); });
    if (data == nullptr) return record.size == 0 ? RC_OK : RC_FILE_SYSTEM_FAILED;
    bytes.insert(bytes.begin(), data, data + record.size);
    return RC_OK;
  });
}

int QRVFileSystem::write_file(const std::wstring& path, std::span<const char> bytes,
                              bool overwrite) {
  constexpr char kName[] = "Halvane::QRVFileSystem::write_file";
  Tracer::TraceInfo("%s(%s) overwrite:%s", kName, path, true_or_false(overwrite));
  return call_phone({kName}, path, [&](const FsHandleGuard& guard, const Location& at) {
    if (!overwrite && file_exists(path)) {
      Tracer::TraceInfo("%s: don't overwrite existing file", kName);
      return RC_OK;
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return RC_FILE_SYSTEM_FAILED;
    tandrel::FileRecord record{};
    record.name = at.name.c_str();
    record.attributes = tandrel::kNewFileAttributes;
    record.size = static_cast<std::uint32_t>(bytes.size());

    char* data = LYNAAllocFileDataMemory(record.size);
    if (data == nullptr && !bytes.empty()) return RC_FILE_SYSTEM_FAILED;
    const ReleaseAtEnd free_data([&] { LYNAFreeFileDataMemory(data); });
    std::ranges::copy(bytes, data);
    const Code code = LYNAWriteFile(guard.handle(), &record, data, at.folder.c_str());
    if (code == kOk) return changed();
    Tracer::TraceError("LYNAWriteFile (%s) failed (0x%X)", path, code);
    return RC_FILE_SYSTEM_FAILED;
  });
}

int QRVFileSystem::copy_to_device(const std::wstring& local_file, const std::wstring& folder) {
  ResultTrace trace("Halvane::QRVFileSystem::copy_to_device");
  Tracer::TraceInfo("%s (%s --> %s)", trace.name(), local_file, folder);
  const auto copy = [&](const FsHandleGuard& guard, const Location& at) {
    const std::wstring source = platform::decode_utf8(platform::native_path(local_file));
    const Code code = LYNACopyFile(guard.handle(), tandrel::kCopyToPhoneOverwriting, 0,
                                   source.c_str(), at.path.c_str());
    if (code == kOk) return changed();
    Tracer::TraceError("%s: LYNACopyFile() returned with %d", trace.name(), code);
    return RC_COPY_FAILED;
  };
  const Call call{trace.name(), "exception in QRVFileSystem::copy_to_device(%s --> %s)", local_file,
                  folder, RC_COPY_FAILED};
  return trace.leave(call_phone(call, folder, copy));
}

int QRVFileSystem::create_directory(const std::wstring& path) {
  ResultTrace trace("Halvane::QRVFileSystem::create_directory");
  Tracer::TraceInfo("%s: %s", trace.name(), path);
  if (directory_exists(path)) {
    Tracer::TraceInfo("%s directory '%s' already exists", trace.name(), path);
    return trace.leave(RC_OK);
  }
  const Call call{trace.name(), "exception in QRVFileSystem::create_directory(%s)", path};
  return trace.leave(call_phone(call, path, [&](const FsHandleGuard& guard, const Location& at) {
    if (at.path == root_) {
      Tracer::TraceError("%s: root folder '%s' not found", trace.name(), path);
      return RC_FILE_SYSTEM_FAILED;
    }
    if (const int result = create_directory(at.folder); result != RC_OK) return result;
    const Code code = LYNACreateFolder(guard.handle(), at.name.c_str(), at.folder.c_str());
    if (code == kOk || code == tandrel::kFolderExists) return changed();
    Tracer::TraceError("%s for %s returned with error: 0x%X", trace.name(), path, code);
    return RC_FILE_SYSTEM_FAILED;
  }));
}

int QRVFileSystem::delete_file(const std::wstring& path) {
  ResultTrace trace("Halvane::QRVFileSystem::delete_file");
  Tracer::TraceInfo("%s: %s", trace.name(), path);
  const Call call{trace.name(), "exception in QRVFileSystem::delete_file(%s)", path};
  return trace.leave(call_phone(call, path, [&](const FsHandleGuard& guard, const Location& at) {
    const Code code = LYNADeleteFile(guard.handle(), at.name.c_str(), at.folder.c_str());
    if (code == kOk || code == tandrel::kFileNotFound) return changed();
    Tracer::TraceError("%s: can't delete file %s (0x%X)", trace.name(), path, code);
    return RC_FILE_SYSTEM_FAILED;
  }));
}

int QRVFileSystem::delete_directory(const std::wstring& path) {
  ResultTrace trace("Halvane::QRVFileSystem::delete_directory");
  Tracer::TraceInfo("%s: %s", trace.name(), path);
  const Call call{trace.name(), "exception in QRVFileSystem::delete_directory(%s)", path};
  return trace.leave(call_phone(call, path, [&](const FsHandleGuard& guard, const Location& at) {
    const Code code = LYNADeleteFolder(guard.handle(), at.name.c_str(), tandrel::kDeleteWithContent,
                                       at.folder.c_str());
    if (code == kOk || code == tandrel::kFolderNotFound) return changed();
    Tracer::TraceError("%s: can't delete folder %s (0x%X)", trace.name(), path, code);
    return RC_FILE_SYSTEM_FAILED;
  }));
}

int QRVFileSystem::rename_file(const std::wstring& path, const std::wstring& new_name,
                               bool overwrite) {
  ResultTrace trace("Halvane::QRVFileSystem::rename_file");
  if (path_names(new_name) != std::vector{new_name}) return trace.leave(RC_FILE_SYSTEM_FAILED);
  const std::wstring target = path_combine(directory_part(path), new_name);
  if (file_exists(target)) {
    if (!overwrite) {
      Tracer::TraceError("%s file %s can't be renamed. Target %s already exists", trace.name(),
                         path, new_name);
      return trace.leave(RC_TARGET_EXISTS);
    }
    // The target must go first, so it only goes when there is another file to take its place.
    if (path_key(path) == path_key(target)) return trace.leave(RC_OK);
    if (!file_exists(path)) return trace.leave(RC_FILE_SYSTEM_FAILED);
    if (delete_file(target) != RC_OK) {
      Tracer::TraceError("%s file %s can't be deleted.", trace.name(), target);
      return trace.leave(RC_FILE_SYSTEM_FAILED);
    }
  }
  return trace.leave(
      call_phone({trace.name()}, path, [&](const FsHandleGuard& guard, const Location& at) {
        const std::wstring folder = path_combine(at.folder, L"");
        const Code code =
            LYNARenameFile(guard.handle(), at.name.c_str(), new_name.c_str(), folder.c_str());
        if (code == kOk) return RC_OK;
        Tracer::TraceError(
            "LYNARenameFile pstrFileName:'%s' pstrNewFileName:'%s' pstrTargetPath:'%s' failed "
            "(0x%X)",
            at.name, new_name, folder, code);
        return RC_FILE_SYSTEM_FAILED;
      }));
}

int QRVFileSystem::move_file(const std::wstring& path, const std::wstring& folder) {
  constexpr char kName[] = "Halvane::QRVFileSystem::move_file";
  Tracer::TraceInfo("%s %s --> %s", kName, path, folder);
  const Call call{kName, "exception in QRVFileSystem::move_file %s --> %s", path, folder};
  return call_phone(call, path, [&](const FsHandleGuard& guard, const Location& from) {
    const auto to = locate(folder);
    const bool moved =
        to && LYNAMoveFile(guard.handle(), tandrel::kMoveOverwriting, from.name.c_str(),
                           from.folder.c_str(), to->path.c_str()) == kOk;
    return moved ? RC_OK : RC_FILE_SYSTEM_FAILED;
  });
}

int QRVFileSystem::move_folder(const std::wstring& source, const std::wstring& target) {
  constexpr char kName[] = "Halvane::QRVFileSystem::move_folder";
  Tracer::TraceInfo("QRVFileSystem::move_folder %s --> %s", source, target);
  const Call call{kName, "exception in QRVFileSystem::move_folder %s --> %s", source, target};
  return call_phone(call, source, [&](const FsHandleGuard& guard, const Location& from) {
    const auto to = locate(target);
    const bool moved = to && LYNAMoveFolder(guard.handle(), tandrel::kMoveOverwriting,
                                            from.path.c_str(), to->path.c_str(), 0) == kOk;
    return moved ? RC_OK : RC_FILE_SYSTEM_FAILED;
  });
}

std::uint64_t QRVFileSystem::total_space_bytes() {
  const std::uint64_t total = total_bytes_;
  Tracer::TraceInfo("%s (%s): %I64d", "Halvane::QRVFileSystem::total_space_bytes", root_, total);
  return total;
}

std::uint64_t QRVFileSystem::free_space_bytes() {
  constexpr char kName[] = "Halvane::QRVFileSystem::free_space_bytes";
  Tracer::TraceInfo("%s (%s) calculating...", kName, root_);
  const auto ask_phone = [&](const FsHandleGuard& guard, const Location& at) {
    const FolderQuery memory(kName, guard, tandrel::kFolderBasics, at.path);
    if (!memory.succeeded()) return RC_FILE_SYSTEM_FAILED;
    free_bytes_ = memory.info().free_bytes;
    space_stale_ = false;
    return RC_OK;
  };
  const Call call{kName,
                  "exception in Halvane::QRVFileSystem::free_space_bytes (%s) - return with:%I64d",
                  root_, free_bytes_.load()};
  if (space_stale_ && call_phone(call, root_, ask_phone) != RC_OK) return free_bytes_;
  const std::uint64_t free = free_bytes_;
  Tracer::TraceInfo("%s (%s) returns %I64d", kName, root_, free);
  return free;
}

int QRVFileSystem::unzip_archive(const std::wstring& archive, const std::wstring& folder,
                                 UnzipSink& sink, std::uint64_t& bytes) {
  constexpr char kName[] = "Halvane::QRVFileSystem::unzip_archive";
  Tracer::TraceInfo("%s (%s), workdir:%s", kName, archive, folder);
  return extract_archive(kName, archive, sink, bytes);
}

int QRVFileSystem::get_installed_applications(std::vector<std::wstring>& names) {
  const TraceFn trace("Halvane::QRVFileSystem::get_installed_applications");
  const Call call{trace.name(), "exception in QRVFileSystem::get_installed_applications "};
  return call_phone(call, root_, [&](const FsHandleGuard& guard, const Location&) {
    std::uint32_t count = 0;
    tandrel::ApplicationRecord* records = nullptr;
    const Code code =
        LYNAListApplications(guard.handle(), tandrel::kListAllApplications, &count, &records);
    if (code != kOk) {
      Tracer::TraceError("LYNAListApplications( ) returned with error code 0x%X", code);
      return static_cast<int>(code);
    }
    const ReleaseAtEnd free_records([&] { LYNAFreeApplicationInfoStructures(count, &records); });
    for (const tandrel::ApplicationRecord& record : std::span(records, count)) {
      Tracer::TraceInfo("%s", record.name);
      names.push_back(to_wstring_or_empty(record.name));
    }
    return RC_OK;
  });
}

}  // namespace Halvane
