#include <algorithm>
#include <filesystem>

#include "frame/paths.h"
#include "fuzzer.h"
#include "platform/utf8.h"
#include "transfers/zip_archive.h"

using namespace Halvane;

void fuzz(const std::string& input) {
  const std::string bytes = input.c_str();  // libzip's names end at a zero byte.
  const std::wstring name = platform::decode_utf8(bytes);
  require(platform::encode_utf8(name) == bytes);
  const auto path = safe_entry_path(name);
  if (!path || ends_with_separator(name)) return;

  // Judged by the standard library, not by our own path functions.
  std::string native = platform::encode_utf8(*path);
  std::ranges::replace(native, '\\', '/');
  const std::filesystem::path target = std::filesystem::path("/card/maps") / native;
  require(target == target.lexically_normal() && target.string().starts_with("/card/maps/") &&
          target.has_filename());
}
