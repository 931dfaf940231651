#include "content/protocol/tlv.h"

#include <algorithm>

#include "frame/little_endian.h"
#include "frame/text.h"

namespace Halvane {
namespace {

constexpr std::size_t kHeadSize = 3;
constexpr std::size_t kMaxValueSize = 0xFFFF;
constexpr std::size_t kDigitsThatMeanHex = 6;

constexpr std::uint32_t kHighSurrogates = 0xD800;
constexpr std::uint32_t kLowSurrogates = 0xDC00;
constexpr std::uint32_t kSurrogateBits = 0x3FF;
constexpr std::uint32_t kFirstPairedCode = 0x10000;

bool is_surrogate(std::uint32_t unit, std::uint32_t kind) {
  return (unit & ~kSurrogateBits) == kind;
}

template <typename Number>
void append(std::string& bytes, Number number) {
  bytes += as_text(to_little_endian(number));
}

/// -1 for anything but a hex digit.
int hex_value(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

bool looks_like_hex(std::span<const char> input) {
  return input.size() >= kDigitsThatMeanHex &&
         std::ranges::all_of(input.first(kDigitsThatMeanHex),
                             [](char c) { return hex_value(c) >= 0; });
}

std::string hex_to_bytes(std::span<const char> text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  std::uint8_t pending = 0;
  std::size_t digits = 0;
  for (const char character : text) {
    pending = static_cast<std::uint8_t>(pending << 4);
    const int value = hex_value(character);
    if (value < 0) continue;
    pending |= static_cast<std::uint8_t>(value);
    if (++digits % 2 == 0) bytes += static_cast<char>(pending);
  }
  return bytes;
}

}  // namespace

void Encode::write_bytes(std::span<const char> bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  if (mode_ == Mode::Raw) {
    output_ += as_text(bytes);
    return;
  }
  for (const char byte : bytes) {
    output_ += kDigits[byte >> 4 & 0xF];
    output_ += kDigits[byte & 0xF];
  }
}

bool Encode::put(std::uint8_t tag, std::span<const char> value) {
  const std::size_t needed = (kHeadSize + value.size()) * (mode_ == Mode::Hex ? 2 : 1);
  if (value.size() > kMaxValueSize || output_.size() + needed > capacity_) {
    holds_all_ = false;
    return false;
  }
  write_bytes(to_little_endian(tag));
  write_bytes(to_little_endian(static_cast<std::uint16_t>(value.size())));
  write_bytes(value);
  return true;
}

void Encode::put_u8(std::uint8_t tag, std::uint8_t value) {
  put(tag, to_little_endian(value));
}

void Encode::put_u16(std::uint8_t tag, std::uint16_t value) {
  put(tag, to_little_endian(value));
}

void Encode::put_u32(std::uint8_t tag, std::uint32_t value) {
  put(tag, to_little_endian(value));
}

void Encode::put_u64(std::uint8_t tag, std::uint64_t value) {
  put(tag, to_little_endian(value));
}

void Encode::put_u32_array(std::uint8_t tag, std::span<const std::uint32_t> values) {
  std::string bytes;
  for (const std::uint32_t value : values) append(bytes, value);
  put(tag, bytes);
}

void Encode::put_wide(std::uint8_t tag, std::wstring_view text) {
  std::string bytes;
  for (const wchar_t character : text) {
    auto code = static_cast<std::uint32_t>(character);
    if (code >= kFirstPairedCode) {
      code -= kFirstPairedCode;
      append(bytes, static_cast<std::uint16_t>(kHighSurrogates | (code >> 10 & kSurrogateBits)));
      code = kLowSurrogates | (code & kSurrogateBits);
    }
    append(bytes, static_cast<std::uint16_t>(code));
  }
  put(tag, bytes);
}

bool TlvItem::is_string(bool strict) const {
  return value_.ends_with('\0') && (!strict || value_.find('\0') == value_.size() - 1);
}

std::optional<std::uint32_t> TlvItem::as_u32() const {
  if (value_.size() < sizeof(std::uint32_t)) return std::nullopt;
  return from_little_endian<std::uint32_t>(value_);
}

std::optional<std::wstring> TlvItem::as_wstring() const {
  if (!is_string(false)) return std::nullopt;
  const auto unit_at = [this](std::size_t index) -> std::uint32_t {
    return index < value_.size() / 2 ? from_little_endian<std::uint16_t>(value_.substr(2 * index))
                                     : 0;
  };
  std::wstring text;
  text.reserve(value_.size() / 2);
  for (std::size_t i = 0; unit_at(i) != 0; ++i) {
    std::uint32_t code = unit_at(i);
    if (is_surrogate(code, kHighSurrogates) && is_surrogate(unit_at(i + 1), kLowSurrogates)) {
      code = kFirstPairedCode + ((code & kSurrogateBits) << 10 | (unit_at(++i) & kSurrogateBits));
    } else if (is_surrogate(code, kHighSurrogates) || is_surrogate(code, kLowSurrogates)) {
      code = U'\uFFFD';
    }
    text += static_cast<wchar_t>(code);
  }
  return text;
}

bool Decode::decode(std::span<const char> input, Mode mode) {
  items_.clear();
  const bool hex = mode == Mode::Hex || (mode == Mode::Automatic && looks_like_hex(input));
  if (!hex) return parse(as_text(input));
  from_hex_ = hex_to_bytes(input);
  return input.size() >= 2 && parse(from_hex_);
}

bool Decode::parse(std::string_view data) {
  while (!data.empty() && data.front() != '\0') {
    if (data.size() < kHeadSize) return false;
    const std::size_t length = from_little_endian<std::uint16_t>(data.substr(1));
    if (data.size() - kHeadSize < length) return false;
    items_.emplace_back(static_cast<std::uint8_t>(data.front()), data.substr(kHeadSize, length));
    data.remove_prefix(kHeadSize + length);
  }
  return true;
}

}  // namespace Halvane
