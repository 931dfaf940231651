#pragma once

#include <memory>
#include <string>

namespace Halvane::platform {

/// A module loaded at run time, and unloaded with this object.
class SharedLibrary {
 public:
  /// A name without a folder is found by the system's usual search. Null when it does not load.
  static std::unique_ptr<SharedLibrary> load(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  /// Null when the module has no such entry point.
  template <typename Function>
  Function* find(const char* name) const {
    return reinterpret_cast<Function*>(find_symbol(name));
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* find_symbol(const char* name) const;

  void* handle_;
};

/// Has `function` called when this library is unloaded or the process exits, before the statics
/// that exist by now are destroyed.
void call_at_unload(void (*function)());

}  // namespace Halvane::platform
