#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Halvane {

/// The proxy that the user's settings name for `url`; empty for a direct connection. The answer is
/// kept per host until the library is unloaded. Any thread may call. A look-up that `give_up` ends
/// is a failure, and is not kept.
[[nodiscard]] int find_proxy_for_url(const std::wstring& url, std::wstring& proxy,
                                     const std::function<bool()>& give_up);

/// Has the next look-up ask the settings again if the host is known as a direct connection.
/// libproxy gives that answer also when it cannot fetch the configuration script.
void forget_direct_connection(const std::wstring& url);

/// Empty when the URL cannot be split.
std::wstring host_of_url(const std::wstring& url);
std::optional<std::wstring> cached_proxy_for_host(const std::wstring& host);

/// `text` without the password that `proxy` carries, in any of the forms in which libcurl shows it.
std::string hide_proxy_password(std::string text, const std::string& proxy);

/// RC_SYSTEM_OFFLINE when the user has switched to offline mode.
[[nodiscard]] int check_ie();

}  // namespace Halvane
