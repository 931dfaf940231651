/*
 * Fuzzes the way of a server's record page from raw bytes to records, URL entries and at last a
 * catalog. The later steps only have to finish.
 */
#include "content/packages/catalog_builder.h"
#include "content/packages/map_packages.h"
#include "content/packages/speedcam_package.h"
#include "frame/text.h"
#include "fuzzer.h"

using namespace Halvane;

void fuzz(const std::string& input) {
  std::vector<ServerRecord> records;
  std::vector<URLInfo> entries;
  const std::uint32_t closed = URL_Helper::decode_records(input, records);
  // Both decoders must count the same closed records, of which some may be left out of the list.
  require(URL_Helper::decode_url_list(input, entries) == closed && records.size() <= closed);
  mark_parents(entries);

  Map20Package package(L"", L"");
  for (const ServerRecord& record : records) {
    require(to_wstring(to_string(record.url)) == record.url);
    entries.push_back(package.make_urlinfo(record));
    SpeedcamFile file;
    SpeedcamPkg::parse_speedcam_file(record.url, file);
  }
  std::vector<DownloadItem> catalog;
  CatalogBuilder::insert_all(catalog, entries);
}
