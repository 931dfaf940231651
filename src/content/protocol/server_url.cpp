#include "content/protocol/server_url.h"

#include "frame/deployment.h"
#include "frame/shared_text.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

HALVANE_PROCESS_WIDE SharedText current_domain(deployment::kContentDomain);

}  // namespace

std::string content_domain() {
  return current_domain.get();
}

void set_content_domain(const std::wstring& domain) {
  current_domain.set(to_string(domain));
}

std::wstring get_server_url() {
  std::wstring url = to_wstring(deployment::kContentPrefix + content_domain());
  Tracer::TraceInfo("using server url %s", url);
  return url;
}

std::string url_with_path(const std::string& base_url, const std::string& path) {
  return base_url + (base_url.ends_with('/') ? "" : "/") + path + "?";
}

}  // namespace Halvane
