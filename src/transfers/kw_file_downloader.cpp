#include "transfers/kw_file_downloader.h"

#include <array>

#include "frame/cancel_flag.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "platform/file.h"
#include "platform/local_path.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr std::size_t kBlockSize = 4096;

}  // namespace

KWFileDownloader::KWFileDownloader(std::wstring source, Downloader& listener)
    : listener_(listener), source_(std::move(source)) {
  const TraceFn trace("Halvane::KWFileDownloader::KWFileDownloader");
}

int KWFileDownloader::Download(const std::wstring& folder, const std::wstring& /*expected_type*/,
                               std::wstring* local_path) {
  const TraceFn trace("Halvane::KWFileDownloader::Download");
  Tracer::TraceInfo("start download file from %s. Save in %s", source_, folder);
  bytes_copied_ = 0;
  const std::string target = platform::native_path_in(folder, file_name_part(source_));
  if (local_path != nullptr) *local_path = platform::decode_utf8(target);

  const int result = copy_file(platform::native_path(source_), target);
  Tracer::TraceDebug("%s: %I64d bytes downloaded", trace.name(), bytes_copied_);
  if (cancel_flag.is_set()) return RC_CANCELLED;
  if (result == RC_OK) listener_.on_download_progress(bytes_copied_);
  return result;
}

int KWFileDownloader::copy_file(const std::string& source_path, const std::string& target_path) {
  const TraceFn trace("Halvane::KWFileDownloader::copy_file");
  platform::File source;
  platform::File target;
  std::uint64_t size = 0;
  if (source.open(source_path) || source.size(size) || target.create(target_path))
    return RC_FILE_SYSTEM_FAILED;

  ProgressPace pace;
  std::array<char, kBlockSize> block;
  while (bytes_copied_ < size) {
    const std::size_t wanted = std::min<std::uint64_t>(kBlockSize, size - bytes_copied_);
    if (wanted < kBlockSize) Tracer::TraceDebug("end of file");
    std::size_t count = 0;
    if (source.read(std::span(block).first(wanted), count) || count == 0 ||
        target.write(std::span(block).first(count))) {
      return RC_FILE_SYSTEM_FAILED;
    }
    bytes_copied_ += count;
    if (pace.is_due(bytes_copied_)) listener_.on_download_progress(bytes_copied_);

    const bool cancelled = cancel_flag.is_set();
    const bool online = listener_.is_online();
    if (cancelled || !online) {
      Tracer::TraceDebug("KWFileDownloader::Callback(): cancel_flag: %s", true_or_false(cancelled));
      Tracer::TraceDebug("KWFileDownloader::Callback(): online_flag: %s", true_or_false(online));
      return cancelled ? RC_CANCELLED : RC_DRIVE_OFFLINE;
    }
  }
  return target.close() ? RC_FILE_SYSTEM_FAILED : RC_OK;
}

}  // namespace Halvane
