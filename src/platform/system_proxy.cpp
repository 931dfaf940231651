#include "platform/system_proxy.h"

#include <dlfcn.h>
#include <link.h>
#include <proxy.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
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

using Answer = std::optional<std::string>;

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// One look-up at a time, since the engine that runs configuration scripts is not known to be safe
// on two threads at once. A look-up that was given up may hold it for long.
std::mutex lookup_mutex;

/// A look-up that may outlive its caller.
struct Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Answer> answer;  // Guarded by mutex.
};

Answer ask(const std::string& url) {
  const std::scoped_lock one_at_a_time(lookup_mutex);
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

/// A look-up that was left behind still has to return into this module's code.
void keep_this_module_loaded() {
  Dl_info module{};
  if (dladdr(reinterpret_cast<void*>(&ask), &module) == 0 || module.dli_fname == nullptr) return;
  if (void* self = dlopen(module.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(self);
}

}  // namespace

Answer system_proxy(const std::string& url, const std::function<bool()>& give_up) {
  const auto lookup = std::make_shared<Lookup>();
  std::thread worker;
  try {
    worker = std::thread([lookup, url] {
      Answer answer;
      try {
        answer = ask(url);
      } catch (...) {
        // Without memory the settings cannot be asked.
      }
      const std::scoped_lock lock(lookup->mutex);
      lookup->answer = std::move(answer);
      lookup->finished.notify_all();
    });
  } catch (const std::system_error&) {
    return ask(url);
  }
  for (;;) {
    {
      std::unique_lock lock(lookup->mutex);
      if (lookup->finished.wait_for(lock, kPollInterval,
                                    [&] { return lookup->answer.has_value(); })) {
        lock.unlock();
        worker.join();
        return *lookup->answer;
      }
    }
    bool abandon = true;
    try {
      abandon = give_up();
    } catch (...) {
      // Taken as a stop.
    }
    if (abandon) {
      keep_this_module_loaded();
      worker.detach();
      return std::nullopt;
    }
  }
}

}  // namespace Halvane::platform
