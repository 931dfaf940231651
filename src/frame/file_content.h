#pragma once

#include <functional>
#include <span>

namespace Halvane {

/// Takes the next block of a file; answers RC_OK, or why the bytes could not be taken.
using WriteBlock = std::function<int(std::span<const char>)>;

/// Hands the bytes of one file to `write`, in order; answers RC_OK once all of them were taken, or
/// the first failure, its own or that of `write`.
using FileContent = std::function<int(const WriteBlock& write)>;

}  // namespace Halvane
