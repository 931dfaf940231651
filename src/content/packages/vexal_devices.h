#pragma once

#include <map>

#include "content/packages/server_package.h"

namespace Halvane {

struct DeviceProperties {
  std::uint32_t generation = 0;
  /// Whether the phone map application is installed fresh, not updated.
  bool clean_install = false;
};

/// The maker's list of phone models. It is loaded when it is made; after a failure it is empty.
class VexalDevices : public GridhavenPackage {
 public:
  /// Made by the first call and kept until the library is unloaded. Any thread may call.
  static const VexalDevices& instance();

  VexalDevices();

  int load() final;

  /// Model names match in any case. False leaves `properties` alone.
  bool get_generation(const std::wstring& model, DeviceProperties& properties) const;

 private:
  void parse_properties(const ServerRecord& record);

  std::map<std::wstring, DeviceProperties> models_;  // By lower-cased name.
};

}  // namespace Halvane
