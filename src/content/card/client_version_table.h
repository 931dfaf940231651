#pragma once

#include <string_view>

#include "halvane/version_info.h"

namespace Halvane {

/// The version of the phone map application, for quota files that name only its client id.
class ClientVersionTable {
 public:
  /// Ids match in any case. An unknown one gives an unset version.
  static VersionInfo version_for_client(std::wstring_view client_id);
};

}  // namespace Halvane
