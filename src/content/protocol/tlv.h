#pragma once

// The servers' codec. An item is a tag byte, a 16-bit length and the value; numbers are
// little-endian, wide text is UTF-16LE. A list of items travels as raw bytes or as hex text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Halvane {

/// Writes a list of items. An item that does not fit is left out whole; later ones may still fit.
class Encode {
 public:
  enum class Mode { Raw, Hex };

  /// `capacity` counts what output() may hold: bytes, or hex digits.
  Encode(std::size_t capacity, Mode mode) : capacity_(capacity), mode_(mode) {}

  const std::string& output() const { return output_; }
  /// False once an item has been left out.
  bool holds_all() const { return holds_all_; }
  void reset() {
    output_.clear();
    holds_all_ = true;
  }

  bool put(std::uint8_t tag, std::span<const char> value);
  void put_tag(std::uint8_t tag) { put(tag, {}); }
  void put_end() { put_tag(0); }
  void put_bool(std::uint8_t tag, bool value) { put_u8(tag, value ? 0xFF : 0x00); }
  void put_u8(std::uint8_t tag, std::uint8_t value);
  void put_u16(std::uint8_t tag, std::uint16_t value);
  void put_u32(std::uint8_t tag, std::uint32_t value);
  void put_u64(std::uint8_t tag, std::uint64_t value);
  void put_u32_array(std::uint8_t tag, std::span<const std::uint32_t> values);
  /// Without a terminator.
  void put_wide(std::uint8_t tag, std::wstring_view text);
  // These three add a terminator; a null text has no bytes at all.
  void put_wstring(std::uint8_t tag, const std::wstring& text) {
    put_wide(tag, {text.c_str(), text.size() + 1});
  }
  void put_string(std::uint8_t tag, const std::string& text) {
    put(tag, {text.c_str(), text.size() + 1});
  }
  void put_cstr(std::uint8_t tag, const char* text) {
    text == nullptr ? put_tag(tag) : put_string(tag, text);
  }

 private:
  void write_bytes(std::span<const char> bytes);

  const std::size_t capacity_;
  const Mode mode_;
  std::string output_;
  bool holds_all_ = true;
};

/// A decoded item. Its value lies in the decoder's data.
class TlvItem {
 public:
  TlvItem(std::uint8_t tag, std::string_view value) : tag_(tag), value_(value) {}

  std::uint8_t tag() const { return tag_; }
  std::string_view value() const { return value_; }

  /// Whether the value ends in a zero byte; if `strict`, in its only one.
  bool is_string(bool strict) const;
  /// Nothing when the value is too short.
  std::optional<std::uint32_t> as_u32() const;
  /// The text up to its first zero unit; nothing when the value is no string.
  std::optional<std::wstring> as_wstring() const;

 private:
  std::uint8_t tag_;
  std::string_view value_;
};

/// Reads a list of items up to its end mark. Raw input is not copied and must outlive the decoder.
class Decode {
 public:
  /// `Automatic` takes the input as hex text when it begins with six hex digits.
  enum class Mode { Raw, Hex, Automatic };

  explicit Decode(std::span<const char> input, Mode mode = Mode::Automatic) { decode(input, mode); }
  Decode(const Decode&) = delete;
  Decode& operator=(const Decode&) = delete;

  /// False for malformed input; the items before the fault stay.
  bool decode(std::span<const char> input, Mode mode);

  const std::vector<TlvItem>& items() const { return items_; }

 private:
  bool parse(std::string_view data);

  std::string from_hex_;
  std::vector<TlvItem> items_;
};

}  // namespace Halvane
