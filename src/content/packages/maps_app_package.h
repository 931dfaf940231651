#pragma once

#include "content/packages/server_package.h"

namespace Halvane {

/// The installers of the phone map application. Only the host's operations use it, one at a time.
class MapsAppPackage : public GridhavenPackage {
 public:
  /// Made, empty, by the first call, and valid until release(). Throws MemoryException.
  static MapsAppPackage& instance();
  static void release();

  /// The records of instance(); null, with a line in the log, when it has none.
  static const PackageData* loaded_installers();

  MapsAppPackage() : GridhavenPackage({L"touchfw"}) {}

  using GridhavenPackage::load;
  /// Fetches nothing when it already holds the records for `language`.
  [[nodiscard]] int load(const std::wstring& language);
};

}  // namespace Halvane
