#include "frame/text.h"
#include "frame/trace.h"
#include "http/curl_transfer.h"
#include "http/http_client.h"

namespace Halvane {
namespace {

constexpr std::chrono::seconds kUploadTimeout{60};

class MemoryCurlUploader final : public CurlTransfer, public MemoryUploader {
 public:
  explicit MemoryCurlUploader(std::wstring url) : CurlTransfer(std::move(url), kNames) {
    const TraceFn trace("Halvane::CurlUploader::CurlUploader");
  }
  ~MemoryCurlUploader() override { const TraceFn trace("Halvane::CurlUploader::~CurlUploader"); }

  int Upload(std::span<const char> data, long& code, std::string& text) override {
    const TraceFn trace(kNames.perform);
    Tracer::TraceInfo("start memory upload of %d bytes to %s.", data.size(), url_);
    response_text_.clear();
    set_timeout(kUploadTimeout);
    use_proxy();
    // Given null, libcurl would read the body from standard input.
    set_option(CURLOPT_POSTFIELDS, data.empty() ? "" : data.data());
    set_option(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    set_option(CURLOPT_POST, 1L);

    const CURLcode outcome = run({"Pragma:", "Expect:", "content-type:application/octet-stream"});
    Tracer::TraceDebug("%s: response code %d", trace.name(), response_code());
    if (const int result = result_of(outcome); result != RC_OK) return result;
    code = response_code();
    text = response_text_;
    return RC_OK;
  }

 private:
  static constexpr Names kNames = {.perform = "Halvane::MemoryCurlUploader::Upload",
                                   .on_progress = "Halvane::CurlUploader::OnProgress",
                                   .debug_callback = "Halvane::MemoryCurlUploader::debug_callback",
                                   .direction = "upload"};

  bool on_data(std::span<const char> bytes) override {
    response_text_ += as_text(bytes);
    Tracer::TraceDebug("%s %d bytes received as response (%s)",
                       "Halvane::MemoryCurlUploader::CallbackResponse", bytes.size(),
                       as_text(bytes));
    return true;
  }

  std::string response_text_;
};

}  // namespace

std::unique_ptr<MemoryUploader> create_memory_uploader(const std::wstring& url) {
  return std::make_unique<MemoryCurlUploader>(url);
}

}  // namespace Halvane
