#pragma once

#include <string>
#include <string_view>

namespace Halvane::platform {

enum class OnInvalid {
  /// The result ends before the first invalid byte or character.
  Stop,
  /// An invalid byte travels as a lone surrogate and comes back as itself, so that file names and
  /// card files in some other encoding survive the round trip.
  Preserve,
};

std::wstring decode_utf8(std::string_view bytes, OnInvalid on_invalid = OnInvalid::Preserve);
std::string encode_utf8(std::wstring_view text, OnInvalid on_invalid = OnInvalid::Preserve);

/// The same text for all file names that differ only in case, outside ASCII too.
std::string fold_case(std::string_view name);

}  // namespace Halvane::platform
