/*
 * Computes an MD5 digest from bytes that arrive in pieces. md5_init must come first; md5_update
 * may then follow any number of times and passes every 64 bytes to transform; md5_final pads the
 * data, appends its length and writes out the state. Between calls the context keeps the state,
 * the byte total and the bytes that do not fill a block yet.
 */
#include "frame/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "frame/little_endian.h"

namespace Halvane {
namespace {

using State = std::array<std::uint32_t, 4>;

constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kLengthSize = 8;

constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

/// One of the 64 steps. Each waits for `b`, the result of the step before, so the sums are arranged
/// to do all that does not need `b` first.
template <std::size_t Step>
[[gnu::always_inline]] inline void mix(State& state, const char* block) {
  constexpr std::size_t kRound = Step / 16;
  // Each round reads the 16 words of the block in another order: step 17 is in round 1 and reads
  // word (5 * 17 + 1) % 16 = 6.
  constexpr std::size_t kWord = std::array{Step, 5 * Step + 1, 3 * Step + 5, 7 * Step}[kRound] % 16;
  // The roles move through the state, so no values need to be shifted: step 0 writes word 0 and
  // step 1 writes word 3, with word 0 as its `b`.
  std::uint32_t& a = state[(64 - Step) % 4];
  const std::uint32_t b = state[(65 - Step) % 4];
  const std::uint32_t c = state[(66 - Step) % 4];
  const std::uint32_t d = state[(67 - Step) % 4];

  std::uint32_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, block + 4 * kWord, 4);
  } else {
    word = from_little_endian<std::uint32_t>({block + 4 * kWord, 4});
  }
  a += word + kSines[Step];
  // c & ~d and b & d have no set bit in common, so adding them one after the other equals adding
  // their OR.
  if constexpr (kRound == 1) a += c & ~d;
  // Keeps the compiler from sorting the terms back behind the one that needs `b`.
  asm("" : "+r"(a));
  if constexpr (kRound == 0) a += d ^ (b & (c ^ d));
  if constexpr (kRound == 1) a += b & d;
  if constexpr (kRound == 2) a += b ^ (c ^ d);
  if constexpr (kRound == 3) a += c ^ (b | ~d);
  a = b + std::rotl(a, kShifts[kRound][Step % 4]);
}

template <std::size_t... Steps>
void mix_all(State& state, const char* block, std::index_sequence<Steps...>) {
  // The steps work on a copy, because the old state is added to their outcome at the end.
  State mixed = state;
  (mix<Steps>(mixed, block), ...);
  state = {state[0] + mixed[0], state[1] + mixed[1], state[2] + mixed[2], state[3] + mixed[3]};
}

void transform(State& state, const char* block) {
  mix_all(state, block, std::make_index_sequence<64>());
}

}  // namespace

void md5_init(Md5Context& context) {
  context = {.block = {}, .state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, .bytes = 0};
}

void md5_update(Md5Context& context, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const std::size_t buffered = context.bytes % kBlockSize;
    const std::size_t count = std::min(kBlockSize - buffered, bytes.size());
    // True only when nothing is buffered and a whole block is at hand, which is then digested in
    // place without a copy.
    if (count == kBlockSize) {
      transform(context.state, bytes.data());
    } else {
      std::ranges::copy(bytes.first(count), context.block.begin() + buffered);
      if (buffered + count == kBlockSize) transform(context.state, context.block.data());
    }
    context.bytes += count;
    bytes = bytes.subspan(count);
  }
}

void md5_final(Md5Context& context, Md5Digest& digest) {
  constexpr std::array<char, kBlockSize> kPadding = {'\x80'};
  // Must be taken before the padding, which md5_update adds to context.bytes.
  const auto bit_count = to_little_endian(context.bytes * 8);
  // Fills up to 8 bytes before the end of a block: 3 bytes get 64 - 11 = 53 of padding, and 56
  // bytes get a full 64, because at least the 0x80 byte must fit in.
  md5_update(context,
             std::span(kPadding).first(kBlockSize - (context.bytes + kLengthSize) % kBlockSize));
  md5_update(context, bit_count);
  auto* out = digest.begin();
  for (const std::uint32_t word : context.state)
    out = std::ranges::copy(to_little_endian(word), out).out;
  context = {};
}

}  // namespace Halvane
