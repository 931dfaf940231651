#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/descriptor.h"

namespace Halvane::platform {

/// An open file, unbuffered. Paths are native ones (see native_path).
class File {
 public:
  File() = default;
  explicit File(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

  /// Opens a plain file for reading.
  [[nodiscard]] std::error_code open(const std::string& path);

  enum class Existing { Truncate, Append };
  [[nodiscard]] std::error_code create(const std::string& path,
                                       Existing existing = Existing::Truncate);

  /// Fails for anything but a plain file.
  [[nodiscard]] std::error_code size(std::uint64_t& bytes) const;
  /// `count` is 0 only at the end of the file.
  [[nodiscard]] std::error_code read(std::span<char> buffer, std::size_t& count);
  /// Refuses files of 2 GiB and more.
  [[nodiscard]] std::error_code read_all(std::vector<char>& bytes);
  [[nodiscard]] std::error_code write(std::span<const char> bytes);
  /// Writes the rest of `source`.
  [[nodiscard]] std::error_code copy_from(File& source);
  /// Waits until the content has reached the medium.
  [[nodiscard]] std::error_code sync();
  /// A file that was written is whole only when this succeeds too.
  [[nodiscard]] std::error_code close() { return descriptor_.close(); }

 private:
  Descriptor descriptor_;
};

}  // namespace Halvane::platform
