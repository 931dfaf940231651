#include "platform/descriptor.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Halvane::platform {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

std::error_code error_of(int answer) {
  return answer == 0 ? std::error_code() : last_error();
}

Descriptor::~Descriptor() {
  if (number_ >= 0) ::close(number_);
}

std::error_code Descriptor::adopt(int number) {
  if (number < 0) return last_error();
  *this = Descriptor(number);
  return {};
}

std::error_code Descriptor::close() {
  return error_of(::close(std::exchange(number_, -1)));
}

bool Descriptor::lock(Lock kind) const {
  const int operation = kind == Lock::Shared      ? LOCK_SH
                        : kind == Lock::Exclusive ? LOCK_EX
                        : kind == Lock::None      ? LOCK_UN
                                                  : LOCK_EX | LOCK_NB;
  return TEMP_FAILURE_RETRY(flock(number_, operation)) == 0;
}

}  // namespace Halvane::platform
