#pragma once

// Objects that this user's processes share by name. Each is a file in the runtime folder whose
// state depends only on who holds it open, so a killed process leaves nothing locked or stale.
// Every constructor throws std::system_error when its object cannot be opened.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>

#include "platform/descriptor.h"

namespace Halvane::platform {

class NamedMutex {
 public:
  explicit NamedMutex(const std::wstring& name);

  bool lock();
  bool unlock();

 private:
  std::mutex threads_;  // The file lock keeps out only the holders of other objects.
  Descriptor file_;
};

class SharedMemory {
 public:
  /// When nobody else holds the memory it starts as zeros, and `prepare` runs before others see it.
  SharedMemory(const std::wstring& name, std::size_t size,
               const std::function<void(void*)>& prepare = {});
  ~SharedMemory();

  void* data() const { return data_; }

 private:
  Descriptor file_;
  std::size_t size_;
  void* data_;
};

class NamedEvent {
 public:
  explicit NamedEvent(const std::wstring& name);

  /// Reaches every EventListener that exists now.
  bool signal();

 private:
  friend class EventListener;

  std::string path_;
  Descriptor file_;
};

/// Something that a thread can wait for.
class Waitable {
 public:
  /// Blocks until one of `sources` is signalled and gives the index of the first that is; nothing
  /// when waiting fails.
  static std::optional<std::size_t> wait_for_any(std::initializer_list<const Waitable*> sources);

 protected:
  Waitable(int descriptor, short events);

  Descriptor descriptor_;

 private:
  short events_;
};

/// Is signalled from the moment its event is, until it is reset.
class EventListener : public Waitable {
 public:
  explicit EventListener(const std::wstring& name);

  bool reset();
};

/// Tells a waiting thread of this process to end.
class StopSignal : public Waitable {
 public:
  StopSignal();

  void signal();
};

}  // namespace Halvane::platform
