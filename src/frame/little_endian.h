/*
 * Turns unsigned numbers into bytes and back, lowest byte first; the shifts give the same bytes on
 * a machine of either byte order.
 */
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>

namespace Halvane {

template <std::unsigned_integral Number>
std::array<char, sizeof(Number)> to_little_endian(Number number) {
  std::array<char, sizeof(Number)> bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(number >> (8 * i));
  return bytes;
}

/// `bytes` must hold at least a whole number.
template <std::unsigned_integral Number>
Number from_little_endian(std::string_view bytes) {
  Number number = 0;
  for (std::size_t i = 0; i < sizeof(Number); ++i) {
    // Goes through unsigned char, because a negative char would set the higher bits too.
    number |= static_cast<Number>(Number{static_cast<unsigned char>(bytes[i])} << (8 * i));
  }
  return number;
}

}  // namespace Halvane
