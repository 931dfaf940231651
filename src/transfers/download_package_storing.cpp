// Putting a fetched item onto the drive.

#include "content/card/maps_bucket.h"
#include "content/packages/voice_packages.h"
#include "devices/filesystem/file_system.h"
#include "frame/local_files.h"
#include "frame/message_queue.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "platform/file.h"
#include "platform/local_path.h"
#include "transfers/content_types.h"
#include "transfers/download_package.h"

namespace Halvane {
namespace {

bool is_font(const std::wstring& name) {
  return has_extension(name, L"ttf");
}

}  // namespace

/// An item counts as installed only once all of it is on the card.
int DownloadPackage::store_item(const FetchedFile& file, std::uint64_t& written) {
  set_current(*file.item);
  ready_folders_.clear();
  cityindex_files_.clear();
  if (const int result = save_to_target(file, written); result != RC_OK) return result;

  if (current_type_ == ItemType::REGION) drive_.set_region_deleted(current_->id(), false);
  if (current_type_ != ItemType::CITYINDEX) return RC_OK;
  for (const std::wstring& target : cityindex_files_)
    bucket_->OnNewCityIndexFile(*current_, target);
  return bucket_->save_cityindex();
}

int DownloadPackage::save_to_target(const FetchedFile& file, std::uint64_t& written) {
  ResultTrace trace("Halvane::DownloadPackage::save_to_target");
  const bool is_zip = is_zip_content_type(content_type_of(file.path));
  std::uint64_t content_size = current_->content_size();
  if (content_size == 0) {
    content_size = is_zip ? zip_content_size(file.path) : file.bytes;
    content_total_ += content_size;
  }
  MessageQueue::OnUnzipProgress(ITEM_STARTED, RC_OK, current_->id(), {file.bytes}, {content_size});

  WorkingFolder folder;
  if (is_zip && folder.create(path_combine(directory_part(file.path), L"unzip")) != RC_OK)
    return trace.leave(RC_CREATE_FAILED);
  unzip_folder_ = folder.path();
  // Whatever happens, what the item stores is named only once it has reached the medium.
  StagedFiles staging(file_system_);
  staging_ = &staging;
  int result = RC_OK;
  if (is_zip) {
    result = file_system_.unzip_archive(file.path, folder.path(), *this, written);
  } else {
    result = SaveToTarget(file_name_part(file.path), file.bytes, platform_file_content(file.path),
                          file.path);
    written = content_size = file.bytes;
  }
  written_total_ += written;
  // Before the sync, which would otherwise write the fetched file to the PC's disk for nothing.
  discard(file);
  const int published = staging.publish();
  staging_ = nullptr;
  if (result == RC_OK && published != RC_OK) result = PhoneDrive::CheckRC(published, &drive_);
  MessageQueue::OnUnzipProgress(ITEM_FINISHED, result, current_->id(),
                                Progress::finished(written, content_size), {content_size});
  return trace.leave(result);
}

/// Until the rest is stored, a voice must keep its old version, or no update would be offered
/// again.
bool DownloadPackage::goes_last(const std::wstring& name) const {
  return replacing_ && is_voice_marker(name);
}

void DownloadPackage::on_copy_progress(std::uint64_t bytes) {
  MessageQueue::OnUnzipProgress(ITEM_PROGRESS, RC_OK, current_->id(),
                                Progress::running(bytes, current_->content_size()),
                                Progress::running(written_total_ + bytes, content_total_));
}

/// Empty for the types that cannot be stored.
std::wstring DownloadPackage::target_folder(const std::wstring& name) const {
  switch (current_type_) {
    case ItemType::REGION:
      return is_font(name) ? card_->fonts : card_->diskcache;
    case ItemType::VOICE:
    case ItemType::GUIDE:
      return card_->voices;
    case ItemType::MULTIMEDIA:
      return card_->multimedia;
    case ItemType::CITYINDEX:
      return is_font(name) ? card_->fonts : card_->cityindexes;
    case ItemType::SAFETYSPOT:
      return card_->speedcams;
    default:
      return {};
  }
}

int DownloadPackage::store_entry(const std::wstring& name, std::uint64_t size,
                                 const FileContent& content) {
  return SaveToTarget(name, size, content, {});
}

/// `local_file`, when there is one, holds the content on the PC already.
int DownloadPackage::SaveToTarget(const std::wstring& name, std::uint64_t size,
                                  const FileContent& content, const std::wstring& local_file) {
  ResultTrace trace("Halvane::DownloadPackage::SaveToTarget");
  const std::wstring folder = target_folder(name);
  if (folder.empty()) {
    Tracer::TraceError("unknown download item type: %s", current_->type());
    return trace.leave(RC_FAILED);
  }
  const std::wstring target = path_combine(folder, name);
  if (const int result = copy_to_device(name, size, target, content, local_file); result != RC_OK)
    return trace.leave(result);

  if (replacing_) {
    replacement_files_.latest.insert(path_key(target));
    replacement_files_.all.insert(path_key(target));
  }
  if (current_type_ == ItemType::CITYINDEX && !is_font(name)) cityindex_files_.push_back(target);
  return trace.leave(RC_OK);
}

/// Whether a file of `size` bytes need not replace the one at `target`. A map file may have grown
/// on the phone, so a larger one counts too; a voice file must match. A replacement replaces.
std::function<bool(std::uint64_t)> DownloadPackage::keeps_stored(const std::wstring& target,
                                                                 std::uint64_t size) const {
  const bool is_map = current_type_ == ItemType::REGION;
  if (replacing_ ||
      (!is_map && current_type_ != ItemType::VOICE && current_type_ != ItemType::GUIDE))
    return nullptr;
  return [is_map, size, target](std::uint64_t stored_size) {
    if (is_map ? stored_size < size : stored_size != size) return false;
    Tracer::TraceInfo("%s: skipping file %s",
                      is_map ? "Halvane::DownloadPackage::SaveMapTarget"
                             : "Halvane::DownloadPackage::SaveVoiceTarget",
                      target);
    return true;
  };
}

int DownloadPackage::prepare_folder(const std::wstring& folder) {
  return !ready_folders_.insert(folder).second || file_system_.create_directory(folder) == RC_OK
             ? RC_OK
             : RC_FILE_SYSTEM_FAILED;
}

int DownloadPackage::copy_to_device(const std::wstring& name, std::uint64_t size,
                                    const std::wstring& target, const FileContent& content,
                                    const std::wstring& local_file) {
  ResultTrace trace("Halvane::DownloadPackage::copy_to_device");
  const std::wstring folder = directory_part(target);
  const auto keep = keeps_stored(target, size);
  int result = prepare_folder(folder);
  if (result == RC_OK && file_system_.can_stage()) {
    result = staging_->stage(target, keep, content, goes_last(name));
  } else if (result == RC_OK) {
    std::uint64_t stored_size = 0;
    const bool kept =
        keep && file_system_.get_file_size(target, stored_size) == RC_OK && keep(stored_size);
    if (!kept) result = copy_from_pc(name, folder, content, local_file);
  }
  return trace.leave(PhoneDrive::CheckRC(result, &drive_));
}

/// A phone's memory takes whole files of the PC only, so an entry goes through the working folder.
int DownloadPackage::copy_from_pc(const std::wstring& name, const std::wstring& folder,
                                  const FileContent& content, const std::wstring& local_file) {
  if (!local_file.empty()) return file_system_.copy_to_device(local_file, folder);
  const std::wstring extracted = path_combine(unzip_folder_, file_name_part(name));
  const std::string native = platform::native_path(extracted);
  platform::File file;
  int result = file.create(native) ? RC_UNZIP_FAILED : content([&](std::span<const char> block) {
    return file.write(block) ? RC_UNZIP_FAILED : RC_OK;
  });
  if (result == RC_OK && file.close()) result = RC_UNZIP_FAILED;
  if (result == RC_OK) result = file_system_.copy_to_device(extracted, folder);
  // Now, before the sync of the drive writes it to the disk for nothing.
  static_cast<void>(platform::remove_native_file(native));
  return result;
}

}  // namespace Halvane
