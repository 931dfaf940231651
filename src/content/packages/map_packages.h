#pragma once

#include <unordered_map>

#include "content/packages/region_map.h"
#include "content/packages/server_package.h"

namespace Halvane {

/// 4711 gives 711; a single digit stays.
std::uint32_t strip_leading_digit(std::uint32_t value);

class MapBasePackage : public GridhavenPackage {
 public:
  explicit MapBasePackage(PackageRequest request);
  ~MapBasePackage() override;

  int load() override;
  URLInfo make_urlinfo(const ServerRecord& record) override;

  /// Empty until a map-tiles list has been loaded.
  RegionQNRMap& Regions() { return regions_; }

 protected:
  [[nodiscard]] int load_map_tiles(const char* trace_name, const std::wstring& url,
                                   const std::wstring& expected_type);

 private:
  RegionQNRMap regions_;
};

/// The catalog of the newer map layout. Its city indexes are add-ons of regions, not entries.
class Map20Package : public MapBasePackage {
 public:
  Map20Package(std::wstring language, std::wstring version, std::wstring os = {});
  ~Map20Package() override;

  int load() override;
  void get_addons(MapsBucket& bucket, const URLInfo& item,
                  std::vector<URLInfo>& addons) const override;
  /// The id with a 1 in front; 0 when that does not fit.
  std::uint32_t to_catalog_id(std::uint32_t id) const override;
  std::uint32_t record_id(const ServerRecord& record) const override;
  /// A region or category whose parent has not come through here before it gets none.
  URLInfo make_urlinfo(const ServerRecord& record) override;

 private:
  void take_city_indexes();
  std::wstring take_tiles_url();

  std::vector<URLInfo> city_indexes_;
  std::unordered_map<std::uint32_t, std::uint32_t> idids_;  // By record id.
};

/// The catalog of the older map layout.
class Map1Package : public MapBasePackage {
 public:
  Map1Package(std::wstring language, std::wstring version, std::wstring os = {});
  ~Map1Package() override;

  int load() override;
  std::uint32_t to_catalog_id(std::uint32_t id) const override { return strip_leading_digit(id); }
  std::uint32_t record_id(const ServerRecord& record) const override {
    return strip_leading_digit(strip_leading_digit(record.id));
  }
};

/// The navigation regions that kilnware offers.
class NaviRegionPackage : public MapBasePackage {
 public:
  NaviRegionPackage(std::wstring language, std::wstring version, std::wstring os = {});
  ~NaviRegionPackage() override;

  std::uint32_t to_catalog_id(std::uint32_t id) const override { return strip_leading_digit(id); }
  std::uint32_t record_id(const ServerRecord& record) const override {
    return strip_leading_digit(record.id);
  }
};

}  // namespace Halvane
