#pragma once

#include "http/downloader.h"
#include "http/http_client.h"

namespace Halvane {

/// Copies a local file as if it were downloaded. It fails with RC_FILE_SYSTEM_FAILED, and heeds the
/// cancel flag whether or not a drive is selected.
class KWFileDownloader : public FileDownloader {
 public:
  /// `listener` must outlive it.
  KWFileDownloader(std::wstring source, Downloader& listener);

  int Download(const std::wstring& folder, const std::wstring& expected_type,
               std::wstring* local_path) override;
  std::uint64_t downloaded_bytes() const override { return bytes_copied_; }
  bool computes_digest() const override { return false; }

 private:
  int copy_file(const std::string& source_path, const std::string& target_path);

  Downloader& listener_;
  const std::wstring source_;
  std::uint64_t bytes_copied_ = 0;
};

}  // namespace Halvane
