#include "halvane/server_record.h"

#include <algorithm>

#include "frame/text.h"
#include "frame/trace.h"

namespace Halvane {

void ServerRecord::clear() {
  *this = {};
}

std::wstring ServerRecord::get_attribute(std::wstring name) const {
  if (const auto found = attributes.find(to_lower(name)); found != attributes.end())
    return found->second;
  Tracer::TraceWarning("attribute %s not found", name);
  return {};
}

const ServerRecord* PackageData::Find(const std::wstring& name, const std::wstring& value) const {
  const auto found = std::ranges::find_if(records, [&](const ServerRecord& record) {
    return equals_ignoring_case(record.get_attribute(name), value);
  });
  return found == records.end() ? nullptr : &*found;
}

}  // namespace Halvane
