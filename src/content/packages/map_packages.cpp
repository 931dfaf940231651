#include "content/packages/map_packages.h"

#include <algorithm>

#include "content/card/maps_bucket.h"
#include "content/protocol/server_url.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "http/http_client.h"

namespace Halvane {

std::uint32_t strip_leading_digit(std::uint32_t value) {
  if (value < 10) return value;
  std::uint64_t power = 1;
  while (power * 10 <= value) power *= 10;
  return static_cast<std::uint32_t>(value % power);
}

MapBasePackage::MapBasePackage(PackageRequest request) : GridhavenPackage(std::move(request)) {
  const TraceFn trace("Halvane::MapBasePackage::MapBasePackage");
}

MapBasePackage::~MapBasePackage() {
  const TraceFn trace("Halvane::MapBasePackage::~MapBasePackage");
}

int MapBasePackage::load() {
  const TraceFn trace("Halvane::MapBasePackage::load");
  return ServerBasePackage::load();
}

URLInfo MapBasePackage::make_urlinfo(const ServerRecord& record) {
  return make_entry(record, {.id = to_catalog_id(record.id),
                             .parent_id = to_catalog_id(record.parent_id),
                             .idid = record_id(record),
                             .version = record.get_attribute(L"Ver"),
                             .city_index = record.get_attribute(L"CityIndex")});
}

int MapBasePackage::load_map_tiles(const char* trace_name, const std::wstring& url,
                                   const std::wstring& expected_type) {
  ResultTrace trace(trace_name);
  std::vector<char> document;
  if (const int result = create_memory_downloader(url)->Download(document, expected_type);
      result != RC_OK) {
    Tracer::TraceError("error while downloading from map tiles from url %s", url);
    return trace.leave(result);
  }
  return trace.leave(regions_.Load(std::move(document)) ? RC_OK : RC_FAILED);
}

Map20Package::Map20Package(std::wstring language, std::wstring version, std::wstring os)
    : MapBasePackage({L"map5", std::move(language), std::move(version), std::move(os)}) {
  const TraceFn trace("Halvane::Map20Package::Map20Package");
}

Map20Package::~Map20Package() {
  const TraceFn trace("Halvane::Map20Package::~Map20Package");
}

int Map20Package::load() {
  const TraceFn trace("Halvane::Map20Package::load");
  idids_.clear();
  if (const int result = MapBasePackage::load(); result != RC_OK) return result;
  take_city_indexes();
  const std::wstring tiles_url = take_tiles_url();
  return tiles_url.empty()
             ? RC_OK
             : load_map_tiles("Halvane::Map20Package::load_map_tiles", tiles_url, L"");
}

void Map20Package::take_city_indexes() {
  std::vector<ServerRecord> others;
  for (ServerRecord& record : mutable_records()) {
    if (record.get_attribute(L"Type") == L"CityIndex") {
      city_indexes_.push_back(make_urlinfo(record));
    } else {
      others.push_back(std::move(record));
    }
  }
  mutable_records() = std::move(others);
  Tracer::TraceInfo("CityIndex: %d records found", city_indexes_.size());
}

std::wstring Map20Package::take_tiles_url() {
  std::vector<ServerRecord>& records = mutable_records();
  const auto tiles = std::ranges::find_if(records, [](const ServerRecord& record) {
    return record.get_attribute(L"Type") == L"Maptiles";
  });
  Tracer::TraceInfo("MapTiles: %d records found", tiles == records.end() ? 0 : 1);
  if (tiles == records.end()) return {};
  std::wstring url = tiles->get_attribute(L"File");
  records.erase(tiles);
  return url;
}

void Map20Package::get_addons(MapsBucket& bucket, const URLInfo& item,
                              std::vector<URLInfo>& addons) const {
  const TraceFn trace("Halvane::Map20Package::get_addons");
  for (const std::uint32_t id : item.city_index()) {
    if (bucket.has_cityindex(id)) {
      Tracer::TraceDebug("%s cityindex %d already installed", trace.name(), id);
    } else if (std::ranges::count(addons, id, &URLInfo::id) > 0) {
      Tracer::TraceDebug("%s cityindex %d already registered", trace.name(), id);
    } else if (const auto addon = std::ranges::find(city_indexes_, id, &URLInfo::id);
               addon != city_indexes_.end()) {
      Tracer::TraceInfo("addon found: %s", addon->name());
      addons.push_back(*addon);
    }
  }
}

std::uint32_t Map20Package::to_catalog_id(std::uint32_t id) const {
  const auto catalog_id = parse_number<std::uint32_t>(L"1" + std::to_wstring(id));
  if (!catalog_id) Tracer::TraceError("error while converting id %d", id);
  return catalog_id.value_or(0);
}

std::uint32_t Map20Package::record_id(const ServerRecord& record) const {
  return parse_number<std::uint32_t>(record.get_attribute(L"IDID")).value_or(0);
}

URLInfo Map20Package::make_urlinfo(const ServerRecord& record) {
  EntryFields fields{.id = record.id,
                     .parent_id = record.parent_id,
                     .idid = record_id(record),
                     .version = record.get_attribute(L"Ver"),
                     .description = record.get_attribute(L"Desc"),
                     .city_index = record.get_attribute(L"CityIndex")};
  idids_[record.id] = fields.idid;
  const std::wstring type = to_lower(record.get_attribute(L"Type"));
  if (type == L"region" || type == L"category") {
    const auto parent = idids_.find(record.parent_id);
    fields.parent_id =
        record.parent_id == 0 || parent == idids_.end() ? 0 : to_catalog_id(parent->second);
    fields.id = to_catalog_id(fields.idid);
  }
  return make_entry(record, std::move(fields));
}

Map1Package::Map1Package(std::wstring language, std::wstring version, std::wstring os)
    : MapBasePackage({L"gridhavenzippkg", std::move(language), std::move(version), std::move(os)}) {
  const TraceFn trace("Halvane::Map1Package::Map1Package");
}

Map1Package::~Map1Package() {
  const TraceFn trace("Halvane::Map1Package::~Map1Package");
}

int Map1Package::load() {
  const TraceFn trace("Halvane::Map1Package::load");
  std::vector<ServerRecord> tiles;
  int result = MapBasePackage::load();
  if (result == RC_OK) result = GetPackage(get_server_url(), {L"mtiles"}, tiles);
  if (result != RC_OK || tiles.empty()) return result;
  return load_map_tiles("Halvane::Map1Package::load_map_tiles",
                        tiles.front().get_attribute(L"file"), L"application/xml");
}

NaviRegionPackage::NaviRegionPackage(std::wstring language, std::wstring version, std::wstring os)
    : MapBasePackage({L"kilnwaredata", std::move(language), std::move(version), std::move(os)}) {
  const TraceFn trace("Halvane::NaviRegionPackage::NaviRegionPackage");
}

NaviRegionPackage::~NaviRegionPackage() {
  const TraceFn trace("Halvane::NaviRegionPackage::~NaviRegionPackage");
}

}  // namespace Halvane
