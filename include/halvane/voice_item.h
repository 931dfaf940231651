#pragma once

#include <cstdint>
#include <string>

#include "halvane/version_info.h"

namespace Halvane {

/// A voice that is installed on a drive.
struct VoiceItem {
  std::uint32_t ID = 0;  ///< The catalog id of an older voice that the server offers, else 0.
  std::wstring path;     ///< Its folder on the drive.
  bool valid = false;
  std::uint64_t size = 0;
  VersionInfo version;    ///< Unset for older voices.
  std::wstring lang_id;   ///< For example "L01".
  std::wstring voice_id;  ///< Empty for older voices.
  std::wstring name;
};

}  // namespace Halvane
