#include "platform/system_proxy.h"

#include <dlfcn.h>
#include <link.h>
#include <proxy.h>

#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/thread.h"

namespace Halvane::platform {
namespace {

/// A factory unloads its plug-ins when it is freed, but the script engine in one of them leaves a
/// thread running in its code.
void keep_plugins_loaded() {
  using Paths = std::vector<std::string>;
  Paths plugins;
  dl_iterate_phdr(
      [](dl_phdr_info* module, std::size_t, void* found) {
        const std::string_view path = module->dlpi_name;
        if (path.find("/libproxy/") != std::string_view::npos)
          static_cast<Paths*>(found)->emplace_back(path);
        return 0;
      },
      &plugins);
  for (const std::string& path : plugins) {
    if (void* plugin = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
      dlclose(plugin);
  }
}

}  // namespace

std::optional<std::string> system_proxy(const std::string& url) {
  const BrokenPipeGuard guard;
  const Handle<pxProxyFactory, px_proxy_factory_free> factory(px_proxy_factory_new());
  if (!factory) return std::nullopt;
  keep_plugins_loaded();
  const Handle<char*, px_proxy_factory_free_proxies> proxies(
      px_proxy_factory_get_proxies(factory.get(), url.c_str()));
  if (!proxies || *proxies == nullptr) return std::nullopt;
  const std::string first = *proxies;
  return first.starts_with("direct://") ? "" : first;
}

}  // namespace Halvane::platform
