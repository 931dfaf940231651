#pragma once

#include <curl/curl.h>

#include <chrono>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/handle.h"

namespace Halvane {

/// What downloads and uploads share: a libcurl handle, its set-up and its callbacks.
class CurlTransfer {
 public:
  virtual ~CurlTransfer() = default;

 protected:
  /// How the transfer names itself in the log.
  struct Names {
    const char* perform;
    const char* on_progress;
    const char* debug_callback;
    const char* direction;
  };

  CurlTransfer(std::wstring url, const Names& names);

  /// Takes a piece of the answer's body. False ends the transfer.
  virtual bool on_data(std::span<const char> bytes) = 0;
  virtual void trace_progress(double /*download_total*/, double /*downloaded*/,
                              double /*upload_total*/, double /*uploaded*/) const {}

  template <typename Value>
  void set_option(CURLoption option, Value value) {
    curl_easy_setopt(handle_.get(), option, value);
  }

  /// The transfer fails when it takes longer. A proxy look-up that takes as long is given up, and
  /// the transfer goes direct. Set it before use_proxy().
  void set_timeout(std::chrono::seconds timeout) {
    timeout_ = timeout;
    set_option(CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  }
  /// Looks up the proxy for the URL, and gives it in a form that is fit for the log. When the
  /// transfer check says stop, the look-up is given up, and the transfer then ends at its start.
  std::wstring use_proxy();
  CURLcode run(std::initializer_list<const char*> header_lines);
  /// Traces how the run ended.
  void trace_outcome(CURLcode code) const;
  /// Traces how the run ended and gives its result.
  [[nodiscard]] int result_of(CURLcode code) const;

  /// 0 until an answer has come.
  long response_code() const;
  /// Null when the answer names none.
  const char* content_type() const;

  const std::wstring url_;

 private:
  static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, curl_off_t download_total, curl_off_t downloaded,
                        curl_off_t upload_total, curl_off_t uploaded);
  static int debug_callback(CURL* handle, curl_infotype type, char* data, std::size_t size,
                            void* self);

  const Names names_;
  std::chrono::seconds timeout_{0};  // None when 0.
  std::string proxy_;
  platform::Handle<CURL, curl_easy_cleanup> handle_;
};

}  // namespace Halvane
