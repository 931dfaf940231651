#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <limits>

namespace Halvane::platform {

std::error_code File::open(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe would wait for its other end.
  if (auto error = descriptor_.adopt(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))) {
    return error;
  }
  std::uint64_t bytes = 0;
  return size(bytes);
}

std::error_code File::create(const std::string& path, Existing existing) {
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | (existing == Existing::Append ? O_APPEND : O_TRUNC);
  return descriptor_.adopt(::open(path.c_str(), flags, 0666));
}

std::error_code File::size(std::uint64_t& bytes) const {
  struct stat status {};
  if (auto error = error_of(fstat(descriptor_.get(), &status))) return error;
  if (!S_ISREG(status.st_mode)) return make_error_code(std::errc::invalid_argument);
  bytes = static_cast<std::uint64_t>(status.st_size);
  return {};
}

std::error_code File::read(std::span<char> buffer, std::size_t& count) {
  const ssize_t answer =
      TEMP_FAILURE_RETRY(::read(descriptor_.get(), buffer.data(), buffer.size()));
  if (answer < 0) return last_error();
  count = static_cast<std::size_t>(answer);
  return {};
}

std::error_code File::read_all(std::vector<char>& bytes) {
  std::uint64_t total = 0;
  if (auto error = size(total)) return error;
  if (total > std::numeric_limits<std::int32_t>::max()) {
    return make_error_code(std::errc::file_too_large);
  }
  bytes.resize(total);
  for (std::size_t done = 0, count = 0; done < bytes.size(); done += count) {
    if (auto error = read(std::span(bytes).subspan(done), count)) return error;
    if (count == 0) bytes.resize(done);
  }
  return {};
}

std::error_code File::write(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t count =
        TEMP_FAILURE_RETRY(::write(descriptor_.get(), bytes.data(), bytes.size()));
    if (count < 0) return last_error();
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return {};
}

std::error_code File::copy_from(File& source) {
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    std::size_t count = 0;
    if (auto error = source.read(buffer, count)) return error;
    if (count == 0) return {};
    if (auto error = write(std::span(buffer).first(count))) return error;
  }
}

std::error_code File::sync() {
  return error_of(fsync(descriptor_.get()));
}

}  // namespace Halvane::platform
