#include "platform/utf8.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>

namespace Halvane::platform {
namespace {

constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
constexpr std::uint32_t kPreservedByteBase = 0xDC00;

bool is_valid(std::uint32_t code) {
  return code <= kLastCodePoint && (code < 0xD800 || code > 0xDFFF);
}

/// The length of the sequence that `bytes` begins with; 0 when it is invalid.
std::size_t decode_one(std::string_view bytes, std::uint32_t& code) {
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto lead = static_cast<unsigned char>(bytes[0]);
  code = lead;
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC0 || lead >= 0xF8 || bytes.size() < length) return 0;
  code &= 0x7Fu >> length;
  for (const char byte : bytes.substr(1, length - 1)) {
    if ((byte & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte & 0x3F);
  }
  return code >= kSmallest[length] && is_valid(code) ? length : 0;
}

void encode_one(std::uint32_t code, std::string& bytes) {
  constexpr std::uint32_t kLeads[] = {0x00, 0xC0, 0xE0, 0xF0};
  int following = code >= 0x10000 ? 3 : code >= 0x800 ? 2 : code >= 0x80 ? 1 : 0;
  bytes += static_cast<char>(kLeads[following] | code >> (6 * following));
  while (following-- > 0) bytes += static_cast<char>(0x80 | (code >> (6 * following) & 0x3F));
}

}  // namespace

std::wstring decode_utf8(std::string_view bytes, OnInvalid on_invalid) {
  std::wstring text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::uint32_t code = 0;
    std::size_t length = decode_one(bytes, code);
    if (length == 0) {
      if (on_invalid == OnInvalid::Stop) break;
      code = kPreservedByteBase + static_cast<unsigned char>(bytes[0]);
      length = 1;
    }
    text += static_cast<wchar_t>(code);
    bytes.remove_prefix(length);
  }
  return text;
}

std::string encode_utf8(std::wstring_view text, OnInvalid on_invalid) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t character : text) {
    const auto code = static_cast<std::uint32_t>(character);
    if (is_valid(code)) {
      encode_one(code, bytes);
    } else if (on_invalid == OnInvalid::Stop) {
      break;
    } else if (code >= kPreservedByteBase + 0x80 && code <= kPreservedByteBase + 0xFF) {
      bytes += static_cast<char>(code - kPreservedByteBase);
    } else {
      // Cutting a path here would name another file.
      encode_one(U'\uFFFD', bytes);
    }
  }
  return bytes;
}

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& byte : folded) {
    if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
  }
  if (std::ranges::none_of(folded, [](char byte) { return (byte & 0x80) != 0; })) return folded;

  std::wstring text = decode_utf8(folded);
  if (const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    for (wchar_t& character : text)
      character = static_cast<wchar_t>(towlower_l(character, unicode));
    freelocale(unicode);
  }
  return encode_utf8(text);
}

}  // namespace Halvane::platform
