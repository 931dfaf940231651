#include "frame/shared_mem.h"

#include <algorithm>
#include <stdexcept>

namespace Halvane {
namespace {

template <typename Object, typename... Args>
Object open_or_throw(const char* message, const Args&... args) {
  try {
    return Object(args...);
  } catch (const std::system_error&) {
    throw std::runtime_error(message);
  }
}

}  // namespace

CSharedMem::CSharedMem(const std::wstring& base_name, bool always_notify)
    : event_(open_or_throw<MyEvent>("Error in MyEvent ctor", object_name(base_name, L"^ev"))),
      always_notify_(always_notify),
      mutex_(open_or_throw<MyMutex>("Error in MyMutex ctor", object_name(base_name, L"^mx"))),
      mapping_(open_or_throw<platform::SharedMemory>(
          "Fehler beim Erzeugen des FileMappings in CSharedMem ctor",
          object_name(base_name, L"^mf"), sizeof copy_)) {}

std::wstring CSharedMem::object_name(const std::wstring& base_name, const wchar_t* suffix) {
  std::wstring name = base_name + suffix;
  std::ranges::replace(name, L'\\', L'$');
  return name;
}

std::int32_t& CSharedMem::shared_value() const {
  return *static_cast<std::int32_t*>(mapping_.data());
}

std::int32_t& CSharedMem::lock() {
  mutex_.lock();
  return copy_ = shared_value();
}

void CSharedMem::unlock() {
  if (always_notify_ || copy_ != shared_value()) {
    shared_value() = copy_;
    event_.signal();
  }
  mutex_.unlock();
}

}  // namespace Halvane
