// The download loop and its progress.

#include "transfers/download_package.h"

#include "content/card/maps_bucket.h"
#include "devices/filesystem/file_system.h"
#include "frame/local_files.h"
#include "frame/message_queue.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "http/http_client.h"
#include "platform/local_path.h"
#include "transfers/content_types.h"

namespace Halvane {
namespace {

int create_download_working_folder(const char* function, WorkingFolder& folder) {
  const int result = folder.create_temporary(L"download_temp");
  if (result != RC_OK)
    Tracer::TraceError("%serror on creating working folder(%s)", function, folder.path());
  return result;
}

/// Only a digest that the catalog gives, and that was computed, can fail an item.
int compare_with_catalog(const URLInfo& item, const FileDownloader& downloader) {
  if (downloader.downloaded_bytes() != item.size()) {
    Tracer::TraceWarning(
        "downloaded bytes (%I64d) differ from size defined in package (%I64d): id:%d name:%s",
        downloader.downloaded_bytes(), item.size(), item.id(), item.name());
  }
  const std::wstring_view expected = item.md5();
  // An entry without a digest can reach the trace line below too, as an empty text does not match
  // a computed one, yet the item still passes. The last line turns a mismatch into
  // RC_SERVER_FAILED only when the catalog gives a digest and the downloader computes one.
  if (equals_ignoring_case(expected, to_wstring(downloader.md5_hex()))) return RC_OK;
  Tracer::TraceError("MD5 checksum of downloaded file (%s) %s differ from package: %s", item.url(),
                     downloader.md5_hex(), expected);
  return !expected.empty() && downloader.computes_digest() ? RC_SERVER_FAILED : RC_OK;
}

}  // namespace

/// Frees the PC's disk early. What stays goes with the working folder.
void DownloadPackage::discard(const FetchedFile& file) {
  static_cast<void>(platform::remove_native_file(platform::native_path(file.path)));
}

DownloadPackage::DownloadPackage(PhoneDrive& drive)
    : drive_(drive), file_system_(*drive.file_system()) {
  Tracer::TraceDebug("%s: %s", "Halvane::DownloadPackage::DownloadPackage",
                     file_system_.root_path());
}

DownloadPackage::~DownloadPackage() {
  Tracer::TraceDebug("%s: %s", "Halvane::DownloadPackage::~DownloadPackage",
                     file_system_.root_path());
}

void DownloadPackage::add(const URLInfo& item) {
  // A plain item is a group of one without `retire`, so it is stored before the next item is
  // fetched.
  add_replacement({item}, nullptr);
}

void DownloadPackage::add_replacement(const std::vector<URLInfo>& items, Retire retire) {
  // Must come before the loop, as `first` is the count of items before these are appended: with 2
  // items present and 3 added, the group starts at 2, counts 3 and covers items_[2] to items_[4].
  // For an empty list `retire` does not run, since download_group calls it in the turn of the last
  // file.
  groups_.push_back({items_.size(), items.size(), std::move(retire)});
  for (const URLInfo& item : items) {
    items_.push_back(item);
    add_total_bytes(item.size());
    content_total_ += item.content_size();
  }
}

bool DownloadPackage::is_online() const {
  return drive_.is_online();
}

DownloadPackage::Source DownloadPackage::source_path(const std::wstring& url) const {
  return {url, NamedBy::Server};
}

void DownloadPackage::set_current(const URLInfo& item) {
  // Points into items_, so nothing may be added to the job while a run is going on.
  current_ = &item;
  current_type_ = ItemType::wstring_to_item_type(item.type());
}

void DownloadPackage::start_run() {
  set_bytes_done(0);
  written_total_ = 0;
  MessageQueue::OnDownloadProgress(PACKAGE_STARTED, RC_OK, 0, {total_bytes()}, {content_total_});
}

int DownloadPackage::final_result(int result) const {
  // A drive that has gone offline replaces whatever failure came first; a success stays a success
  // even then.
  if (result != RC_OK && !is_online()) result = RC_FILE_SYSTEM_FAILED;
  Tracer::TraceInfo("finished download: %s ret=%d", file_system_.root_path(), result);
  return result;
}

int DownloadPackage::download() {
  ResultTrace trace("Halvane::DownloadPackage::download");
  if (!file_system_.has_map_settings()) return trace.leave(RC_FAILED);
  Tracer::TraceInfo("start download: %s", file_system_.root_path());
  // target_folder and store_item rely on these two, so they are set before the first group.
  // download_zip stores without either.
  bucket_ = drive_.maps_bucket();
  card_.emplace(file_system_);
  WorkingFolder folder;
  int result = create_download_working_folder(trace.name(), folder);
  if (result != RC_OK) return trace.leave(result);

  const FileSystem::Batch batch(file_system_);
  file_system_.remove_leftovers();
  start_run();
  for (auto group = groups_.begin(); result == RC_OK && group != groups_.end(); ++group) {
    result = download_group(*group, folder.path());
  }
  // Whatever came of it, the listings must show the card as it is now.
  drive_.invalidate_mapsbucket();
  MessageQueue::OnDownloadProgress(PACKAGE_FINISHED, result, 0,
                                   Progress::finished(bytes_done(), total_bytes()),
                                   Progress::finished(written_total_, content_total_));
  result = final_result(result);
  Tracer::TraceInfo("total downloaded: %I64d  total written to target: %I64d", bytes_done(),
                    written_total_);
  return trace.leave(result);
}

int DownloadPackage::download_group(const Group& group, const std::wstring& working_folder) {
  // Set before fetching, because fetch_group already asks for it, as do goes_last and keeps_stored
  // later. `latest` starts afresh with each group, while `all` keeps the files of the earlier ones
  // so that a later `retire` can spare them.
  replacing_ = group.retire != nullptr;
  replacement_files_.latest.clear();
  std::vector<FetchedFile> files;
  int result = fetch_group(group, working_folder, files);

  // Each file here has had its ITEM_STARTED, so each gets an ITEM_FINISHED, even when nothing is
  // stored any more. If the second of three items fails to download, the first two are reported
  // with that failure and the third never appears.
  for (const FetchedFile& file : files) {
    std::uint64_t written = 0;
    if (result == RC_OK) result = store_item(file, written);
    // `retire` runs within the turn of the last file, after it is stored but before its message,
    // so a failure to clean up is reported with that item.
    if (result == RC_OK && replacing_ && &file == &files.back())
      result = group.retire(replacement_files_);
    MessageQueue::OnDownloadProgress(ITEM_FINISHED, result, file.item->id(),
                                     Progress::finished(file.bytes, file.item->size()),
                                     Progress::finished(written, file.item->content_size()));
  }
  return result;
}

/// `files` gets every item that was started, the one that failed too.
int DownloadPackage::fetch_group(const Group& group, const std::wstring& working_folder,
                                 std::vector<FetchedFile>& files) {
  for (std::size_t i = 0; i < group.count; ++i) {
    // The files of one group may have the same name.
    const std::wstring folder =
        i == 0 ? working_folder : path_combine(working_folder, L"item " + std::to_wstring(i));
    if (i > 0 && platform_create_directory(folder) != RC_OK) return RC_CREATE_FAILED;
    // Listed before the fetch so that a failed item is reported too. The reference holds only
    // until the next emplace_back, so it must not be used beyond this round.
    FetchedFile& file = files.emplace_back(FetchedFile{&items_[group.first + i]});
    int result = download_url(folder, file);
    // For a replacement, a bad archive must show up now, before the first file of the group
    // overwrites anything on the card.
    if (result == RC_OK && replacing_ && is_zip_content_type(content_type_of(file.path)))
      result = verify_archive(file.path);
    if (result != RC_OK) return result;
  }
  return RC_OK;
}

// Posts ITEM_STARTED but no ITEM_FINISHED: the caller owes that one for every outcome, since only
// it knows how storing went.
int DownloadPackage::download_url(const std::wstring& folder, FetchedFile& file) {
  const TraceFn trace("Halvane::DownloadPackage::download_url");
  const URLInfo& item = *file.item;
  set_current(item);
  MessageQueue::OnDownloadProgress(ITEM_STARTED, RC_OK, item.id(), {item.size()},
                                   {item.content_size()});
  const std::wstring expected_type = content_type_of(item.url());
  Tracer::TraceInfo("current download: id=%d name='%s' content-type=%s", item.id(), item.name(),
                    expected_type);

  const Source source = source_path(item.url());
  const auto downloader = file_system_.create_downloader(source.location, source.named_by, *this);
  if (!downloader) return RC_FILE_SYSTEM_FAILED;
  if (const int result = downloader->Download(folder, expected_type, &file.path); result != RC_OK)
    return result;
  // Set ahead of the digest check, so an item that fails it still reports its bytes; after a
  // failed fetch they stay 0.
  file.bytes = downloader->downloaded_bytes();
  add_bytes_done(file.bytes);
  return compare_with_catalog(item, *downloader);
}

// `bytes` counts the current item alone, which joins bytes_done() only when complete. With 300
// bytes done and 50 of a 200-byte item fetched, the item stands at 50 of 200 and the run at 350 of
// the total.
void DownloadPackage::on_download_progress(std::uint64_t bytes) {
  MessageQueue::OnDownloadProgress(ITEM_PROGRESS, RC_OK, current_->id(),
                                   Progress::running(bytes, current_->size()),
                                   Progress::running(bytes_done() + bytes, total_bytes()));
}

int DownloadPackage::store_packed(const FetchedFile& file, const std::wstring& folder) {
  StagedFiles staging(file_system_);
  int result = file_system_.can_stage()
                   ? staging.stage(path_combine(folder, file_name_part(file.path)), nullptr,
                                   platform_file_content(file.path))
                   : file_system_.copy_to_device(file.path, folder);
  discard(file);
  // Runs after a failed copy as well; the earlier failure is then the one answered.
  const int published = staging.publish();
  return result == RC_OK && published != RC_OK ? PhoneDrive::CheckRC(published, &drive_) : result;
}

int DownloadPackage::download_zip() {
  ResultTrace trace("Halvane::DownloadPackage::download_zip");
  if (!file_system_.has_map_settings()) return trace.leave(RC_FAILED);
  Tracer::TraceInfo("start download_zip: %s", file_system_.root_path());
  const std::wstring data_folder = path_combine(file_system_.root_path(), L"data");
  if (file_system_.create_directory(data_folder) != RC_OK) {
    Tracer::TraceError("%s error on creating working folder(%s)", trace.name(), data_folder);
    return trace.leave(RC_CREATE_FAILED);
  }
  // Not straight into "data", where a failed fetch would cost the good file of an earlier run.
  WorkingFolder folder;
  int result = create_download_working_folder(trace.name(), folder);
  if (result != RC_OK) return trace.leave(result);

  const FileSystem::Batch batch(file_system_);
  file_system_.remove_leftovers();
  start_run();
  // Walks the items themselves and ignores the groups, so no `retire` is called and nothing is
  // unpacked; each item is stored before the next is fetched.
  for (auto item = items_.begin(); result == RC_OK && item != items_.end(); ++item) {
    FetchedFile file{&*item};
    result = download_url(folder.path(), file);
    if (result == RC_OK) result = store_packed(file, data_folder);
    MessageQueue::OnDownloadProgress(ITEM_FINISHED, result, item->id(),
                                     Progress::finished(file.bytes, item->size()), {});
  }
  MessageQueue::OnDownloadProgress(PACKAGE_FINISHED, result, 0,
                                   Progress::finished(bytes_done(), total_bytes()), {});
  result = final_result(result);
  Tracer::TraceInfo("total downloaded: %I64d", bytes_done());
  return trace.leave(result);
}

}  // namespace Halvane
