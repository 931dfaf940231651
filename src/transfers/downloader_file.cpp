/*
 * Fetches one URL into a local folder and reports it as a package with a single item: a run resets
 * the byte count, posts the start messages, hands itself to a file downloader as the receiver of
 * progress, and posts the finish messages whether or not the fetch succeeded.
 */
#include "transfers/downloader_file.h"

#include "frame/message_queue.h"
#include "frame/trace.h"
#include "http/http_client.h"

namespace Halvane {
namespace {

void post(const Downloader& job, std::initializer_list<ProgressType> steps, int result,
          Progress progress) {
  if (job.total_bytes() == 0) return;
  for (const ProgressType step : steps)
    MessageQueue::OnDownloadProgress(step, result, 0, progress, progress);
}

}  // namespace

DownloaderFile::DownloaderFile(std::wstring url, std::wstring folder, std::uint64_t expected_size,
                               std::wstring content_type)
    : url_(std::move(url)), folder_(std::move(folder)), content_type_(std::move(content_type)) {
  set_total_bytes(expected_size);
}

int DownloaderFile::download(std::wstring& local_path) {
  const TraceFn trace("Halvane::DownloaderFile::download");
  set_bytes_done(0);
  post(*this, {PACKAGE_STARTED, ITEM_STARTED}, RC_OK, {total_bytes()});
  const auto downloader = create_file_downloader(url_, *this);
  const int result = downloader->Download(folder_, content_type_, &local_path);
  if (result == RC_OK) {
    add_bytes_done(downloader->downloaded_bytes());
    md5_hex_ = downloader->md5_hex();
  }
  // After a failure the byte count is still 0, since only a success adds to it; the result code,
  // not the progress, tells the two apart.
  post(*this, {ITEM_FINISHED, PACKAGE_FINISHED}, result, {bytes_done(), 100.0});
  return result;
}

void DownloaderFile::on_download_progress(std::uint64_t bytes) {
  post(*this, {ITEM_PROGRESS}, RC_OK, Progress::running(bytes, total_bytes()));
}

}  // namespace Halvane
