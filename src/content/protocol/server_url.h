#pragma once

#include <string>

namespace Halvane {

// Every server's host name ends in the content domain. Any thread may call.
std::string content_domain();
void set_content_domain(const std::wstring& domain);

/// The base URL of the content server.
std::wstring get_server_url();

/// `base_url`, "/" unless it ends in one, `path` and "?".
std::string url_with_path(const std::string& base_url, const std::string& path);

}  // namespace Halvane
