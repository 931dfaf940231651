#pragma once

#include <string>

#include "http/downloader.h"

namespace Halvane {

/// The job that fetches one URL into a local folder. With an expected size of 0 it posts no
/// messages.
class DownloaderFile : public Downloader {
 public:
  /// An empty `content_type` accepts any.
  DownloaderFile(std::wstring url, std::wstring folder, std::uint64_t expected_size,
                 std::wstring content_type);

  /// `local_path` gets the file's native path.
  [[nodiscard]] int download(std::wstring& local_path);
  /// After a download that succeeded.
  const std::string& md5_hex() const { return md5_hex_; }

  void on_download_progress(std::uint64_t bytes) override;
  bool is_online() const override { return true; }

 private:
  const std::wstring url_;
  const std::wstring folder_;
  const std::wstring content_type_;
  std::string md5_hex_;
};

}  // namespace Halvane
