#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "halvane/export.h"

namespace Halvane {

/// One record of a server package, as the server sent it.
class HALVANE_API ServerRecord {
 public:
  void clear();

  /// The value of an attribute, whatever the case of its name; empty when there is none.
  std::wstring get_attribute(std::wstring name) const;

  std::uint32_t id = 0;
  std::uint32_t parent_id = 0;
  std::wstring url;                                 ///< In most packages, the name to display.
  std::map<std::wstring, std::wstring> attributes;  ///< By lower-cased name.
};

/// The records of one package, in the server's order.
class HALVANE_API PackageData {
 public:
  /// The first record whose attribute has this value in any case, or null.
  const ServerRecord* Find(const std::wstring& name, const std::wstring& value) const;

  std::vector<ServerRecord> records;
};

}  // namespace Halvane
