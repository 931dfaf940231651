#include "http/proxy.h"

#include <curl/curl.h>

#include <map>

#include "frame/text.h"
#include "frame/trace.h"
#include "platform/handle.h"
#include "platform/process_wide.h"
#include "platform/system_proxy.h"
#include "platform/system_settings.h"

namespace Halvane {
namespace {

using CurlText = platform::Handle<char, curl_free>;

constexpr std::string_view kHidden = "***";

HALVANE_PROCESS_WIDE Mutex proxy_cache_mutex;  // Guards proxy_cache.
HALVANE_PROCESS_WIDE std::map<std::wstring, std::wstring> proxy_cache;

/// As it stands in "scheme://user:password@host".
std::string password_of(std::string_view proxy) {
  if (const std::size_t scheme = proxy.find("://"); scheme != std::string_view::npos) {
    proxy.remove_prefix(scheme + 3);
  }
  const std::size_t colon = proxy.find(':');
  const std::size_t at = proxy.rfind('@');
  if (at == std::string_view::npos || colon > at) return {};
  return std::string(proxy.substr(colon + 1, at - colon - 1));
}

void hide_all(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos;
       at += kHidden.size()) {
    text.replace(at, secret.size(), kHidden);
  }
}

}  // namespace

std::wstring host_of_url(const std::wstring& url) {
  const platform::Handle<CURLU, curl_url_cleanup> parts(curl_url());
  char* host = nullptr;
  if (curl_url_set(parts.get(), CURLUPART_URL, to_string(url).c_str(), 0) != CURLUE_OK ||
      curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return {};
  }
  return to_wstring(CurlText(host).get());
}

std::optional<std::wstring> cached_proxy_for_host(const std::wstring& host) {
  const Mutex::ScopedLock lock(&proxy_cache_mutex);
  const auto entry = proxy_cache.find(host);
  if (entry == proxy_cache.end()) return std::nullopt;
  return entry->second;
}

int find_proxy_for_url(const std::wstring& url, std::wstring& proxy,
                       const std::function<bool()>& give_up) {
  const std::wstring host = host_of_url(url);
  if (const auto cached = cached_proxy_for_host(host); cached && !host.empty()) {
    proxy = *cached;
    return RC_OK;
  }
  // This may run a configuration script, so the cache is not locked meanwhile.
  const auto found = platform::system_proxy(to_string(url), give_up);
  if (!found) return RC_FAILED;
  proxy = to_wstring(*found);
  const Mutex::ScopedLock lock(&proxy_cache_mutex);
  proxy_cache[host] = proxy;
  return RC_OK;
}

void forget_direct_connection(const std::wstring& url) {
  const Mutex::ScopedLock lock(&proxy_cache_mutex);
  const auto entry = proxy_cache.find(host_of_url(url));
  if (entry != proxy_cache.end() && entry->second.empty()) proxy_cache.erase(entry);
}

std::string hide_proxy_password(std::string text, const std::string& proxy) {
  constexpr std::string_view kHeader = "proxy-authorization:";
  for (std::size_t at = 0; (at = to_lower(text).find(kHeader, at)) != std::string::npos;) {
    at += kHeader.size();
    text.replace(at, text.find_first_of("\r\n", at) - at, " " + std::string(kHidden));
  }
  const std::string password = password_of(proxy);
  hide_all(text, password);
  if (const CurlText plain{curl_easy_unescape(nullptr, password.c_str(), 0, nullptr)})
    hide_all(text, plain.get());
  return text;
}

int check_ie() {
  ResultTrace trace("Halvane::check_ie");
  std::uint32_t offline = 0;
  const std::error_code error = platform::read_internet_setting("GlobalUserOffline", offline);
  Tracer::TraceInfo("%s read registry key GlobalUserOffline returned with %d", trace.name(),
                    error.value());
  if (error) {
    Tracer::TraceInfo("%s registry key 'GlobalUserOffline' not found (%d)", trace.name(),
                      error.value());
    return trace.leave(RC_OK);
  }
  if (offline == 0) {
    Tracer::TraceInfo("%s registry key 'GlobalUserOffline' is 0", trace.name());
    return trace.leave(RC_OK);
  }
  Tracer::TraceInfo("%s registry key 'GlobalUserOffline' is %d (offline)", trace.name(), offline);
  return trace.leave(RC_SYSTEM_OFFLINE);
}

}  // namespace Halvane
