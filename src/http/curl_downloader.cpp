#include <filesystem>

#include "frame/ini_file.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "http/background_md5.h"
#include "http/curl_transfer.h"
#include "http/downloader.h"
#include "http/http_client.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/local_path.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

constexpr int kDefaultPackageTimeoutSeconds = 60;
constexpr char kPartialSuffix[] = ".partial";

namespace fs = std::filesystem;

class CurlDownloader : public CurlTransfer {
 protected:
  explicit CurlDownloader(std::wstring url) : CurlTransfer(std::move(url), kNames) {
    const TraceFn trace("Halvane::CurlDownloader::CurlDownloader");
  }
  ~CurlDownloader() override { const TraceFn trace("Halvane::CurlDownloader::~CurlDownloader"); }

  /// Takes a piece of a body that is not an error page. False ends the transfer.
  virtual bool on_body(std::span<const char> bytes) = 0;

  int perform(const std::wstring& expected_type) {
    const TraceFn trace(kNames.perform);
    if (const std::wstring proxy = use_proxy(); !proxy.empty()) {
      Tracer::TraceDebug("%s using proxy: %s", trace.name(), proxy);
    }
    const CURLcode code = int_setting(L"skip_no_cache", 0) == 0 ? run({"Pragma:"}) : run({});
    // The write error is our own refusal of an error page.
    if ((code == CURLE_OK || code == CURLE_WRITE_ERROR) && !has_success_status()) {
      trace_outcome(code);
      Tracer::TraceError("%s: HTTP status %d", trace.name(), response_code());
      return RC_SERVER_FAILED;
    }
    const int result = result_of(code);
    return result == RC_OK ? check_content_type(expected_type) : result;
  }

 private:
  static constexpr Names kNames = {.perform = "Halvane::CurlDownloader::perform",
                                   .on_progress = "Halvane::CurlDownloader::OnProgress",
                                   .debug_callback = "Halvane::CurlDownloader::debug_callback",
                                   .direction = "download"};

  bool has_success_status() const { return response_code() / 100 == 2; }

  bool on_data(std::span<const char> bytes) final { return has_success_status() && on_body(bytes); }

  void trace_progress(double download_total, double downloaded, double upload_total,
                      double uploaded) const final {
    Tracer::TraceEx(Tracer::FLAG_HTTP_PROGRESS, "%s dltotal:%.0f dlnow:%.0f ult:%.0f uln:%.0f",
                    kNames.on_progress, download_total, downloaded, upload_total, uploaded);
  }

  int check_content_type(const std::wstring& expected_type) const {
    if (expected_type.empty()) return RC_OK;
    const char* received_type = content_type();
    if (received_type == nullptr) {
      Tracer::TraceError("unable to get content-type. %s was expected", expected_type);
      return RC_SERVER_FAILED;
    }
    Tracer::TraceDebug("%s content type of response is %s",
                       "Halvane::CurlDownloader::check_content_type", received_type);
    if (to_lower(to_string(expected_type)) != to_lower(received_type)) {
      Tracer::TraceError("expected content-type (%s) doesn't match with received (%s)",
                         expected_type, received_type);
      return RC_SERVER_FAILED;
    }
    return RC_OK;
  }
};

class FileCurlDownloader final : public CurlDownloader, public FileDownloader {
 public:
  FileCurlDownloader(std::wstring url, Downloader& listener)
      : CurlDownloader(std::move(url)), listener_(listener) {
    const TraceFn trace("Halvane::FileCurlDownloader::FileCurlDownloader");
  }
  ~FileCurlDownloader() override {
    const TraceFn trace("Halvane::FileCurlDownloader::~FileCurlDownloader");
  }

  int Download(const std::wstring& folder, const std::wstring& expected_type,
               std::wstring* local_path) override {
    const TraceFn trace("Halvane::FileCurlDownloader::Download");
    Tracer::TraceInfo("start download file from %s. Save in %s", url_, folder);
    digest_ = {};
    bytes_received_ = 0;
    pace_ = {};
    write_failed_ = false;

    const std::string path = platform::native_path_in(folder, file_name_part(url_));
    if (local_path != nullptr) *local_path = platform::decode_utf8(path);
    // The body goes to a hidden name beside the target, which it replaces only once it is whole:
    // a failed download leaves a file of that name as it was.
    const fs::path target(path);
    const std::string name = target.filename();
    const std::string partial = "." + name + kPartialSuffix;
    platform::Folder place;
    if (name.empty() || place.open(target.parent_path())) return RC_CREATE_FAILED;
    static_cast<void>(place.remove_file(partial));  // What a killed run left.
    if (place.create_file(partial, file_)) return RC_CREATE_FAILED;

    int result = perform(expected_type);
    Tracer::TraceDebug("%s: %I64d bytes downloaded", trace.name(), bytes_received_);
    digest_ = md5_.finish();
    const bool closed = !file_.close();
    if (write_failed_ || (result == RC_OK && !closed)) result = RC_CREATE_FAILED;
    if (result == RC_OK && place.move(partial, place, name)) result = RC_CREATE_FAILED;
    if (result != RC_OK) {
      static_cast<void>(place.remove_file(partial));
      return result;
    }
    listener_.on_download_progress(bytes_received_);
    return result;
  }

  std::uint64_t downloaded_bytes() const override { return bytes_received_; }
  bool computes_digest() const override { return true; }

 private:
  bool on_body(std::span<const char> bytes) override {
    bytes_received_ += bytes.size();
    if (pace_.is_due(bytes_received_)) listener_.on_download_progress(bytes_received_);
    write_failed_ = static_cast<bool>(file_.write(bytes));
    md5_.update(bytes);
    return !write_failed_;
  }

  Downloader& listener_;
  platform::File file_;
  BackgroundMd5 md5_;
  std::uint64_t bytes_received_ = 0;
  ProgressPace pace_;
  bool write_failed_ = false;
};

class MemoryCurlDownloader final : public CurlDownloader, public MemoryDownloader {
 public:
  explicit MemoryCurlDownloader(std::wstring url) : CurlDownloader(std::move(url)) {}

  int Download(std::vector<char>& buffer, const std::wstring& expected_type) override {
    const TraceFn trace("Halvane::MemoryCurlDownloader::Download");
    Tracer::TraceInfo("start memory download from %s.", url_);
    buffer_ = &buffer;
    if (const long timeout = int_setting(L"timeout_pkg", kDefaultPackageTimeoutSeconds);
        timeout > 0) {
      set_timeout(std::chrono::seconds(timeout));
    }
    const int result = perform(expected_type);
    Tracer::TraceDebug("%s: %d bytes downloaded", trace.name(), buffer.size());
    return result;
  }

 private:
  bool on_body(std::span<const char> bytes) override {
    buffer_->insert(buffer_->end(), bytes.begin(), bytes.end());
    return true;
  }

  std::vector<char>* buffer_ = nullptr;
};

}  // namespace

std::string FileDownloader::md5_hex() const {
  return bytes_to_hex(digest_);
}

std::unique_ptr<FileDownloader> create_file_downloader(const std::wstring& url,
                                                       Downloader& listener) {
  return std::make_unique<FileCurlDownloader>(url, listener);
}

std::unique_ptr<MemoryDownloader> create_memory_downloader(const std::wstring& url) {
  return std::make_unique<MemoryCurlDownloader>(url);
}

}  // namespace Halvane
