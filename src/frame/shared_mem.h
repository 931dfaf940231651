#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/named_objects.h"

namespace Halvane {

/// One 32-bit value that this user's processes share. It starts at 0 whenever nobody holds it.
class CSharedMem {
 public:
  /// Throws a std::exception when the value cannot be opened.
  CSharedMem(const std::wstring& base_name, bool always_notify);

  /// Keeps everybody else out and hands out a copy of the value, which unlock() writes back.
  std::int32_t& lock();
  /// Signals the event when the value has changed, or always with `always_notify`.
  void unlock();

  static std::wstring object_name(const std::wstring& base_name, const wchar_t* suffix);

 private:
  using MyEvent = platform::NamedEvent;
  using MyMutex = platform::NamedMutex;

  std::int32_t& shared_value() const;

  MyEvent event_;
  bool always_notify_;
  MyMutex mutex_;  // Guards the two below.
  platform::SharedMemory mapping_;
  std::int32_t copy_ = 0;
};

}  // namespace Halvane
