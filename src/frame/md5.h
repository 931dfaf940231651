#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace Halvane {

using Md5Digest = std::array<unsigned char, 16>;

/// The running state of an MD5 digest (RFC 1321).
struct Md5Context {
  std::array<char, 64> block;
  std::array<std::uint32_t, 4> state;
  std::uint64_t bytes;
};

void md5_init(Md5Context& context);
void md5_update(Md5Context& context, std::span<const char> bytes);
/// Wipes the context.
void md5_final(Md5Context& context, Md5Digest& digest);

}  // namespace Halvane
