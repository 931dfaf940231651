#include "platform/shared_library.h"

#include <dlfcn.h>

namespace Halvane::platform {

std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::string& path) {
  // To dlopen, the empty name means the program itself.
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return std::unique_ptr<SharedLibrary>(handle == nullptr ? nullptr : new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
  dlclose(handle_);
}

void* SharedLibrary::find_symbol(const char* name) const {
  return dlsym(handle_, name);
}

}  // namespace Halvane::platform
