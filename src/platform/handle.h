#pragma once

#include <memory>

namespace Halvane::platform {

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* object) const {
    Release(object);
  }
};

/// Owns an object of a C library, which `Release` frees.
template <typename T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace Halvane::platform
