#pragma once

#include <system_error>
#include <utility>

namespace Halvane::platform {

/// Why the last system call of this thread failed.
std::error_code last_error();

/// No error when a system call answered 0, else last_error().
std::error_code error_of(int answer);

/// Owns a file descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int number) : number_(number) {}
  Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  Descriptor& operator=(Descriptor other) noexcept {
    std::swap(number_, other.number_);
    return *this;
  }
  ~Descriptor();

  explicit operator bool() const { return number_ >= 0; }
  int get() const { return number_; }

  /// Takes what an opening system call answered, and tells why it failed if it did.
  [[nodiscard]] std::error_code adopt(int number);
  [[nodiscard]] std::error_code close();

  enum class Lock { Shared, Exclusive, ExclusiveIfFree, None };
  /// An advisory lock that ends with the descriptor, also when the process is killed.
  bool lock(Lock kind) const;

 private:
  int number_ = -1;
};

}  // namespace Halvane::platform
