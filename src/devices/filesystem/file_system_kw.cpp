#include "devices/filesystem/file_system_kw.h"

#include <algorithm>
#include <optional>

#include "content/card/card_layout.h"
#include "content/card/map_settings.h"
#include "content/protocol/server_url.h"
#include "devices/phone_manager.h"
#include "devices/usb/volume_identity.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "platform/local_path.h"
#include "platform/utf8.h"
#include "platform/volumes.h"
#include "transfers/kw_file_downloader.h"

namespace Halvane {
namespace {

struct AnnouncedVolume {
  Phone* phone;
  bool is_maker_device;
};

std::optional<std::string> absolute_target(const char* function, const std::wstring& target_root) {
  auto target = platform::absolute_path(platform::exact_native_path(target_root));
  if (!target) Tracer::TraceError("%s: invalid argument target_root (%s)", function, target_root);
  // Left in, a ".." behind a folder that does not exist yet would hide where the path leads.
  return target ? std::optional(platform::normal_path(*target)) : std::nullopt;
}

std::optional<AnnouncedVolume> announce_volume_of(const std::string& target) {
  const std::wstring root = platform::decode_utf8(platform::mount_point_of(target).value_or(""));
  std::wstring label;
  if (!get_volume_label(root, label)) return std::nullopt;
  const bool is_maker_device = IsVexalDrive(root);
  return AnnouncedVolume{PhoneManager::AddPhone(label, L""), is_maker_device};
}

/// Where a path of `drive` lies on this machine, also when its root is relative and the current
/// folder has changed since.
std::string local_path_of(const FileSystem& drive, const std::wstring& path) {
  const auto* folder = dynamic_cast<const FileSystemWin*>(&drive);
  const auto names = path_names_below(drive.root_path(), path);
  if (folder == nullptr || !names) return platform::native_path(path);
  std::wstring local = platform::decode_utf8(folder->local_root());
  for (const std::wstring& name : *names) local = path_combine(local, name);
  return platform::native_path(local);
}

bool holds_content_of(const std::string& target, const FileSystem& drive,
                      const MapSettings& settings) {
  const std::string root = local_path_of(drive, drive.root_path());
  const auto overlaps = [&](const std::wstring& path) {
    const std::string content = local_path_of(drive, path);
    return platform::lies_within(content, target) || platform::lies_within(target, content);
  };
  const CardLayout card(drive.root_path(), settings);
  // A quota file without a font folder does not make the whole drive one.
  const bool has_font_folder = !platform::lies_within(root, local_path_of(drive, card.fonts));
  return std::ranges::any_of(std::array{settings.quota_file().path, card.diskcache, card.voices,
                                        card.cityindex_list, card.multimedia},
                             overlaps) ||
         (has_font_folder && overlaps(card.fonts));
}

/// Old maps that stayed would pass for those of the new map version.
bool empty_target(FileSystem& target) {
  // This also fails for a target that is missing or is a mount point, so what is left decides.
  static_cast<void>(target.delete_directory(target.root_path()));
  std::vector<FileEntry> folders;
  std::vector<std::wstring> files;
  if (target.root().folders(folders) != RC_OK || target.root().files(files) != RC_OK) return true;
  const auto belongs_to_volume = [](const FileEntry& folder) {
    return file_name_part(folder.path()) == L"lost+found";
  };
  return files.empty() && std::ranges::all_of(folders, belongs_to_volume);
}

}  // namespace

FileSystemKW::FileSystemKW(std::wstring source_root, std::wstring target_root)
    : FileSystemWin(std::move(target_root), CONNECTION_KILNWARE),
      source_root_(std::move(source_root)) {}

PhoneDrive* FileSystemKW::create_phonedrive(const std::wstring& source_root,
                                            const std::wstring& target_root) {
  const TraceFn trace("Halvane::FileSystemKW::create_phonedrive");
  const auto target = absolute_target(trace.name(), target_root);
  const auto volume = target ? announce_volume_of(*target) : std::nullopt;
  if (!volume) return nullptr;
  return PhoneManager::AddPhoneDrive(volume->phone,
                                     std::make_unique<FileSystemKW>(source_root, target_root),
                                     volume->is_maker_device);
}

PhoneDrive* FileSystemKW::create_virtual_phonedrive(const PhoneDrive* real_drive,
                                                    const std::wstring& target_root) {
  const TraceFn trace("Halvane::FileSystemKW::create_virtual_phonedrive");
  const auto settings = real_drive == nullptr ? nullptr : real_drive->file_system()->map_settings();
  if (!settings) return nullptr;
  const auto target = absolute_target(trace.name(), target_root);
  if (!target) return nullptr;
  if (holds_content_of(*target, *real_drive->file_system(), *settings)) {
    Tracer::TraceError("%s: invalid argument target_root (%s)", trace.name(), target_root);
    return nullptr;
  }
  const auto volume = announce_volume_of(*target);
  if (!volume) return nullptr;

  auto file_system =
      std::make_unique<FileSystemKW>(get_server_url() + L"/", platform::decode_utf8(*target));
  if (!empty_target(*file_system) || settings->copy_to_target(*file_system) != RC_OK)
    return nullptr;
  return PhoneManager::AddPhoneDrive(volume->phone, std::move(file_system),
                                     volume->is_maker_device);
}

std::wstring FileSystemKW::source_root() const {
  const Mutex::ScopedLock lock(&source_mutex_);
  return source_root_;
}

std::unique_ptr<FileDownloader> FileSystemKW::create_downloader(const std::wstring& source,
                                                                NamedBy named_by,
                                                                Downloader& listener) {
  const std::wstring root = source_root();
  if (is_http_address(root)) return create_file_downloader(source, listener);
  if (named_by == NamedBy::Server &&
      !platform::lies_within(platform::native_path(source), platform::native_path(root))) {
    Tracer::TraceError("%s is not a file below the source folder %s", source, root);
    return nullptr;
  }
  return std::make_unique<KWFileDownloader>(source, listener);
}

void FileSystemKW::reconnect(const FileSystem& fresh) {
  FileSystemWin::reconnect(fresh);
  if (const auto* folder = dynamic_cast<const FileSystemKW*>(&fresh)) {
    std::wstring root = folder->source_root();
    const Mutex::ScopedLock lock(&source_mutex_);
    source_root_ = std::move(root);
  }
}

}  // namespace Halvane
