#pragma once

// The HTTP client. Each object serves one thread, on which its transfer runs to the end. Only http
// and https are fetched, and redirects are not followed.
//
// A transfer that fails answers RC_SERVER_FAILED, or what the transfer check makes of that.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frame/md5.h"

namespace Halvane {

class Downloader;

/// Brings one file into a local folder.
class FileDownloader {
 public:
  virtual ~FileDownloader() = default;

  /// The file is named like the last part of its source; `local_path`, unless null, gets its native
  /// path. An empty `expected_type` accepts any content type. After a failure the file may be
  /// partly written; RC_CREATE_FAILED says that writing it was what failed.
  [[nodiscard]] virtual int Download(const std::wstring& folder, const std::wstring& expected_type,
                                     std::wstring* local_path) = 0;
  virtual std::uint64_t downloaded_bytes() const = 0;

  /// Without a digest, md5_hex() is all zeros and says nothing about the file.
  virtual bool computes_digest() const = 0;
  std::string md5_hex() const;

 protected:
  Md5Digest digest_{};
};

class MemoryDownloader {
 public:
  virtual ~MemoryDownloader() = default;

  /// Appends the body to `buffer`.
  [[nodiscard]] virtual int Download(std::vector<char>& buffer,
                                     const std::wstring& expected_type) = 0;
};

class MemoryUploader {
 public:
  virtual ~MemoryUploader() = default;

  /// Posts `data`. Any answer of the server is RC_OK: the caller judges `response_code`.
  [[nodiscard]] virtual int Upload(std::span<const char> data, long& response_code,
                                   std::string& response_text) = 0;
};

/// `listener` must outlive the downloader.
std::unique_ptr<FileDownloader> create_file_downloader(const std::wstring& url,
                                                       Downloader& listener);
std::unique_ptr<MemoryDownloader> create_memory_downloader(const std::wstring& url);
std::unique_ptr<MemoryUploader> create_memory_uploader(const std::wstring& url);

/// Passes a result on, or replaces it with the reason why transfers must stop.
using TransferCheck = int (*)(int result);
/// Running transfers ask `check` about once a second at least. With null they cannot be stopped.
void set_transfer_check(TransferCheck check);

std::string get_user_agent();
void set_user_agent(std::string user_agent);

/// Releases libcurl if we initialised it. No transfer may be running; the next one starts it again.
void cleanup_http_library();

}  // namespace Halvane
