#include "content/packages/server_package.h"

#include "content/protocol/server_url.h"
#include "frame/text.h"
#include "frame/trace.h"

namespace Halvane {

ServerBasePackage::ServerBasePackage(PackageRequest request)
    : request_(std::move(request)), server_url_(get_server_url()) {
  const TraceFn trace("Halvane::ServerBasePackage::ServerBasePackage");
}

int ServerBasePackage::GetPackage(const std::wstring& server_url, const PackageRequest& request,
                                  std::vector<ServerRecord>& records) {
  Tracer::TraceInfo("%s called: server=%s package=%s", "Halvane::ServerBasePackage::GetPackage",
                    server_url, request.name);
  return URL_Helper(server_url).download_package(request, records);
}

int ServerBasePackage::load() {
  const TraceFn trace("Halvane::ServerBasePackage::load");
  clear();
  Tracer::TraceInfo("%s called: server=%s package=%s", trace.name(), server_url_, request_.name);
  const int result = download();
  Tracer::TraceDebug("%s %s returned with %d", trace.name(), request_.name, result);
  return result;
}

int ServerBasePackage::download() {
  const TraceFn trace("Halvane::ServerBasePackage::download");
  // The first pages alone would later pass for the whole package.
  std::vector<ServerRecord> records;
  const int result = URL_Helper(server_url_).download_package(request_, records);
  if (result == RC_OK) data_.records = std::move(records);
  return result;
}

std::size_t ServerBasePackage::add_to(std::vector<ServerRecord>& records) const {
  const TraceFn trace("Halvane::ServerBasePackage::add_to");
  records.insert(records.end(), data_.records.begin(), data_.records.end());
  return records.size();
}

GridhavenPackage::GridhavenPackage(PackageRequest request) : ServerBasePackage(std::move(request)) {
  const TraceFn trace("Halvane::GridhavenPackage::GridhavenPackage");
}

std::size_t GridhavenPackage::copy_to(std::vector<URLInfo>& entries) {
  entries.reserve(entries.size() + records().records.size());
  for (const ServerRecord& record : records().records) entries.push_back(make_urlinfo(record));
  return entries.size();
}

void GridhavenPackage::get_addons(MapsBucket& /*bucket*/, const URLInfo& /*item*/,
                                  std::vector<URLInfo>& /*addons*/) const {}

URLInfo GridhavenPackage::make_urlinfo(const ServerRecord& /*record*/) {
  return {};
}

URLInfo GridhavenPackage::make_entry(const ServerRecord& record, EntryFields fields) {
  const auto size = parse_number<std::uint64_t>(record.get_attribute(L"ByteSize"));
  const auto content_size = parse_number<std::uint64_t>(record.get_attribute(L"ContentSize"));
  std::vector<std::uint32_t> city_index;
  parse_number_list(fields.city_index, city_index);
  return {record.url,
          record.get_attribute(L"File"),
          std::move(fields.version),
          std::move(fields.description),
          record.get_attribute(L"Type"),
          record.get_attribute(L"language"),
          record.get_attribute(L"MD5"),
          size.value_or(0),
          content_size.value_or(0),
          fields.id,
          fields.parent_id,
          fields.idid,
          std::move(city_index)};
}

}  // namespace Halvane
