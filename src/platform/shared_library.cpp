#include "platform/shared_library.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <mutex>

extern "C" void* __dso_handle;

namespace Halvane::platform {
namespace {

// Two threads may load and unload the same file. The loader orders them with a lock of its own, but
// ThreadSanitizer cannot see that one.
std::mutex loader_mutex;

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::string& path) {
  const std::lock_guard lock(loader_mutex);
  // To dlopen, the empty name means the program itself.
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return std::unique_ptr<SharedLibrary>(handle == nullptr ? nullptr : new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
  const std::lock_guard lock(loader_mutex);
  dlclose(handle_);
}

void* SharedLibrary::find_symbol(const char* name) const {
  return dlsym(handle_, name);
}

void call_at_unload(void (*function)()) {
  // What std::atexit does, but ThreadSanitizer's atexit forgets the module and calls too late.
  const auto call = [](void* argument) { reinterpret_cast<void (*)()>(argument)(); };
  abi::__cxa_atexit(call, reinterpret_cast<void*>(function), &__dso_handle);
}

}  // namespace Halvane::platform
