#include "http/curl_transfer.h"

#include <array>
#include <atomic>
#include <new>
#include <utility>

#include "frame/exceptions.h"
#include "frame/ini_file.h"
#include "frame/shared_text.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "http/http_client.h"
#include "http/proxy.h"
#include "platform/process_wide.h"
#include "platform/thread.h"

namespace Halvane {
namespace {

constexpr long kReceiveBufferSize = 256 * 1024;
constexpr std::size_t kMaxVerboseLength = 512;

HALVANE_PROCESS_WIDE Mutex http_library_mutex;  // Guards http_library_initialized.
bool http_library_initialized = false;

HALVANE_PROCESS_WIDE SharedText user_agent("Gridhaven/3.0");
std::atomic<TransferCheck> transfer_check{nullptr};

/// libcurl refuses a URL with a blank, which the name of a file on the server may have.
std::string url_on_the_wire(const std::wstring& url) {
  std::string text = to_string(url);
  for (std::size_t at = 0; (at = text.find(' ', at)) != std::string::npos;) {
    text.replace(at, 1, "%20");
  }
  return text;
}

void initialize_http_library() {
  const Mutex::ScopedLock lock(&http_library_mutex);
  if (http_library_initialized) return;
  const CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
  Tracer::TraceDebug("==>curl_global_init() returned with %d", code);
  http_library_initialized = code == CURLE_OK;
}

int checked(int result) {
  const TransferCheck check = transfer_check;
  return check == nullptr ? result : check(result);
}

const char* name_of(curl_infotype type) {
  constexpr std::array kNames = {"CURLINFO_TEXT", "CURLINFO_HEADER_IN", "CURLINFO_HEADER_OUT",
                                 "CURLINFO_DATA_IN", "CURLINFO_DATA_OUT"};
  return static_cast<std::size_t>(type) < kNames.size() ? kNames[type] : "";
}

}  // namespace

void set_transfer_check(TransferCheck check) {
  transfer_check = check;
}

std::string get_user_agent() {
  return user_agent.get();
}

void set_user_agent(std::string text) {
  user_agent.set(std::move(text));
}

void cleanup_http_library() {
  const Mutex::ScopedLock lock(&http_library_mutex);
  Tracer::TraceDebug("==>curl_global_cleanup()");
  if (std::exchange(http_library_initialized, false)) curl_global_cleanup();
}

CurlTransfer::CurlTransfer(std::wstring url, const Names& names)
    : url_(std::move(url)), names_(names) {
  initialize_http_library();
  // Should this fail, libcurl refuses the null handle and the transfer fails like any other.
  handle_.reset(curl_easy_init());
}

std::wstring CurlTransfer::use_proxy() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + timeout_;
  const auto give_up = [&] {
    return exception_barrier([] { return checked(RC_OK); }) != RC_OK ||
           (timeout_.count() > 0 && Clock::now() >= end);
  };
  std::wstring proxy;
  // A failed look-up means a direct connection.
  static_cast<void>(find_proxy_for_url(url_, proxy, give_up));
  proxy_ = to_string(proxy);
  // Set even when empty, or libcurl would read the environment in its own way.
  set_option(CURLOPT_PROXY, proxy_.c_str());
  set_option(CURLOPT_NOPROXY, "");
  return to_wstring(hide_proxy_password(proxy_, proxy_));
}

CURLcode CurlTransfer::run(std::initializer_list<const char*> header_lines) {
  set_option(CURLOPT_URL, url_on_the_wire(url_).c_str());
  set_option(CURLOPT_PROTOCOLS_STR, "http,https");
  set_option(CURLOPT_NOSIGNAL, 1L);
  set_option(CURLOPT_BUFFERSIZE, kReceiveBufferSize);

  const std::string agent = get_user_agent();
  set_option(CURLOPT_USERAGENT, agent.c_str());
  Tracer::TraceInfo("%s: user agent: %s", names_.perform, agent);

  platform::Handle<curl_slist, curl_slist_free_all> headers;
  for (const char* line : header_lines) {
    curl_slist* longer = curl_slist_append(headers.get(), line);
    if (longer == nullptr) throw std::bad_alloc();
    if (!headers) headers.reset(longer);
  }
  set_option(CURLOPT_HTTPHEADER, headers.get());

  set_option(CURLOPT_WRITEFUNCTION, &write_callback);
  set_option(CURLOPT_WRITEDATA, this);
  set_option(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set_option(CURLOPT_XFERINFODATA, this);
  set_option(CURLOPT_NOPROGRESS, 0L);
  if (int_setting(L"curl_verbose", 0) != 0) {
    set_option(CURLOPT_VERBOSE, 1L);
    set_option(CURLOPT_DEBUGFUNCTION, &debug_callback);
    set_option(CURLOPT_DEBUGDATA, this);
  }

  const platform::BrokenPipeGuard guard;
  return curl_easy_perform(handle_.get());
}

void CurlTransfer::trace_outcome(CURLcode code) const {
  Tracer::TraceDebug("%s: curl_easy_perform returned with %d", names_.perform, code);
}

int CurlTransfer::result_of(CURLcode code) const {
  trace_outcome(code);
  if (code == CURLE_OK) return RC_OK;
  Tracer::TraceError("error description of %d: '%s'", code, curl_easy_strerror(code));
  if (response_code() == 0) forget_direct_connection(url_);
  return checked(RC_SERVER_FAILED);
}

long CurlTransfer::response_code() const {
  long code = 0;
  curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
  return code;
}

const char* CurlTransfer::content_type() const {
  const char* type = nullptr;
  return curl_easy_getinfo(handle_.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK ? type
                                                                                    : nullptr;
}

// No exception may unwind through libcurl, hence the barriers in its callbacks.

std::size_t CurlTransfer::write_callback(char* data, std::size_t size, std::size_t count,
                                         void* self) {
  const int result = exception_barrier([&] {
    return static_cast<CurlTransfer*>(self)->on_data({data, size * count}) ? RC_OK : RC_FAILED;
  });
  return result == RC_OK ? size * count : 0;
}

int CurlTransfer::OnProgress(void* self, curl_off_t download_total, curl_off_t downloaded,
                             curl_off_t upload_total, curl_off_t uploaded) {
  const auto& transfer = *static_cast<const CurlTransfer*>(self);
  transfer.trace_progress(static_cast<double>(download_total), static_cast<double>(downloaded),
                          static_cast<double>(upload_total), static_cast<double>(uploaded));
  const int result = exception_barrier([] { return checked(RC_OK); });
  if (result == RC_OK) return 0;
  Tracer::TraceDebug("%s: %s aborted (%d)", transfer.names_.on_progress, transfer.names_.direction,
                     result);
  return 1;
}

int CurlTransfer::debug_callback(CURL* /*handle*/, curl_infotype type, char* data, std::size_t size,
                                 void* self) {
  best_effort([&] {
    const auto& transfer = *static_cast<const CurlTransfer*>(self);
    const std::size_t length = data == nullptr ? 0 : size;
    std::string text = type == CURLINFO_DATA_OUT
                           ? bytes_to_hex({reinterpret_cast<const unsigned char*>(data), length})
                           : hide_proxy_password(std::string(data, data + length), transfer.proxy_);
    if (text.size() > kMaxVerboseLength) text = text.substr(0, kMaxVerboseLength - 3) + "...";
    // The log is text: binary data ends at its first zero byte.
    Tracer::TraceDebug("%s: curl verbose (type=%s):\n%s", transfer.names_.debug_callback,
                       name_of(type), text.c_str());
  });
  return 0;
}

}  // namespace Halvane
