#include "content/card/client_version_table.h"

#include "frame/text.h"

namespace Halvane {
namespace {

constexpr std::pair<std::wstring_view, const wchar_t*> kClients[] = {
    {L"r27", L"1.1.1.1"},        {L"trxmaps1.1", L"1.1.1.1"}, {L"trxmaps1.2", L"1.1.999.999"},
    {L"trlmaps1.0", L"1.1.2.0"}, {L"trlmaps1.2", L"1.2.0.0"}, {L"trlmaps1.2b", L"1.2.0.0"},
    {L"trxmaps2.0", L"1.2.0.0"}, {L"trxmaps3.0", L"1.3.17.0"}};

}  // namespace

VersionInfo ClientVersionTable::version_for_client(std::wstring_view client_id) {
  for (const auto& [id, version] : kClients) {
    if (equals_ignoring_case(id, client_id)) return VersionInfo::FromString(version);
  }
  return {};
}

}  // namespace Halvane
