#pragma once

#include <exception>
#include <string>
#include <type_traits>

#include "halvane/results.h"

namespace Halvane {

/// A failure whose code becomes the result of the operation that it ends.
class Exception : public std::exception {
 public:
  /// Leaves a line in the log.
  Exception(std::string message, int code);

  const char* what() const noexcept override { return message_.c_str(); }
  int code() const { return code_; }

 private:
  std::string message_;
  int code_;
};

/// The map settings of a drive cannot be read.
class PhoneDriveInvalidException : public Exception {
 public:
  PhoneDriveInvalidException() : Exception("no valid phone drive", RC_INVALID_DRIVE) {}
};

class MemoryException : public Exception {
 public:
  MemoryException() : Exception("error while allocating memory", RC_FAILED) {}
};

/// A text is no number.
class ConversionFailedException : public std::exception {};

/// The quota file lacks a key that it must have.
class MissingKeyException : public std::exception {
 public:
  explicit MissingKeyException(std::wstring key) : key_(std::move(key)) {}

  const std::wstring& key() const { return key_; }

 private:
  std::wstring key_;
};

/// Runs `work` and answers its result, or RC_OK if it has none. An Exception becomes its code, any
/// other one RC_FAILED.
template <typename Work>
[[nodiscard]] int exception_barrier(Work&& work) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
      work();
      return RC_OK;
    } else {
      return work();
    }
  } catch (const Exception& exception) {
    return exception.code();
  } catch (...) {
    return RC_FAILED;
  }
}

/// Runs `work` where no exception may leave and nobody is there to hear of a failure.
template <typename Work>
void best_effort(Work&& work) noexcept {
  static_cast<void>(exception_barrier(work));
}

}  // namespace Halvane
