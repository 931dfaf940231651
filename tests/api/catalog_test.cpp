/*
 * Checks how package listings from a test server become catalogs, update entries and download
 * sizes. The tests arrange what the server offers or how it fails, prepare a card where one
 * matters, call the library, and compare the return code, the ids that outline() writes and the
 * requests that the server recorded. In an outline, brackets hold the children of the id before
 * them. The card's own catalog is asked for after select_card(), and server.resume() ends a fault
 * or a callback before the next good call.
 */
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;
using testing::HasSubstr;

using Catalog = ServerTest;

const Attributes kOlderClient = {{"client_id", "trxmaps2.0"}, {"client_version", "1.2.0.0"}};

// Queries carry text in an encoded form as hex digits, so an expected word must pass through the
// same encoding before it can be searched for.
std::string wide_hex(const std::u16string& text) {
  return wire::hex(wire::text(text));
}

TEST_F(Catalog, OfTheNewerLayoutIsATreeOfVoicesThenMapsAndIsLoadedOnce) {
  ASSERT_EQ(select_card(), RC_OK);
  std::vector<DownloadItem> catalog;
  ASSERT_EQ(get_catalog(catalog), RC_OK);
  // The second call must not ask the server again, and it replaces the content of the vector: the
  // outline below shows the tree once, not twice.
  ASSERT_EQ(get_catalog(catalog), RC_OK);
  ASSERT_EQ(outline(catalog), "300(301 302) 11(121 122(123))");
  const DownloadItem& coast = catalog[1].sub_items()[1].sub_items()[0];
  EXPECT_EQ(coast.title(), L"Côte");
  EXPECT_EQ(coast.type(), DownloadItem::ItemType::REGION);
  EXPECT_EQ(coast.content_size(), 4000u);

  const auto requests = server.requests("map5");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0].host, testing::StartsWith("content.localhost:"));
  EXPECT_THAT(requests[0].query,
              testing::AllOf(HasSubstr(wide_hex(u"l01")), HasSubstr(wide_hex(u"00.01.18"))));
}

TEST_F(Catalog, OfTheOlderLayoutHasItsOwnPackagesIdsAndVoices) {
  const Files english = {{"ENGLISH/config.xml", "<voice/>"}, {"ENGLISH/left.wav", "left"}};
  server.set_version({1, 0, 5, 0});
  // The ids served here are not the ids listed: 2122 below 211 comes out as 122 below 11, which is
  // why kBaltia works in both layouts.
  server.set_package(
      "gridhavenzippkg",
      {{211, 0, u"Europe"},
       {2122, 211, u"Baltia", server.offer("region", "b.zip", zip_of(tiles_of(kBaltia)))}});
  server.set_package("mtiles", {{1, 0, u"Tiles", {{"File", server.url_of("tiles.xml")}}}});
  server.set_package(
      "gridhavenvoicepkg",
      {{40, 0, u"British",
        merged(server.offer("voice", "l01.zip", zip_of(english)), {{"lang", "l01"}})}});
  // Of these three folders just german may be listed as a voice. The one for french has no
  // config.xml, and maps is left out although it has one.
  replace_card(merged(blank_card(kOlderClient, {1, 0, 5, 0}), {{"cities/german/config.xml", ""},
                                                               {"cities/french/no-config", ""},
                                                               {"cities/maps/config.xml", ""}}));
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(drive->client_version(), L"2.0");

  std::vector<DownloadItem> catalog;
  ASSERT_EQ(get_catalog(catalog), RC_OK);
  EXPECT_EQ(outline(catalog), "40 11(122)");
  EXPECT_THAT(server.requests("gridhavenzippkg").at(0).query, HasSubstr(wide_hex(u"1.0.5h")));

  ASSERT_EQ(download({kBaltia, 40}), RC_OK);
  EXPECT_EQ(regions(), (Ids{kBaltia, kCoast}));
  const auto listed = voices();
  ASSERT_EQ(listed.size(), 2u);
  // The size is the sum of the unpacked files: 8 bytes of "<voice/>" and 4 of "left" make 12.
  EXPECT_EQ(std::tie(listed[0].ID, listed[0].name, listed[0].lang_id, listed[0].size),
            std::tuple(40u, L"British", L"L01", 12u));
  EXPECT_EQ(std::tie(listed[1].ID, listed[1].name, listed[1].lang_id),
            std::tuple(0u, L"german", L"L03"));

  // The altered file keeps its length of 4 bytes, so a comparison of sizes would not notice it.
  // The update has to bring back the served bytes all the same.
  write_file(card / "cities/ENGLISH/left.wav", "LEFT");
  EXPECT_EQ(update_voices_version(), RC_OK);
  EXPECT_EQ(read_file(card / "cities/ENGLISH/left.wav"), "left");
  EXPECT_EQ(voices().size(), 2u);
}

TEST_F(Catalog, OfAFeaturePhoneFallsBackToTheCommonVoices) {
  replace_card(blank_card({{"client_id", "TRLmaps1.2b"}, {"client_version", ""}}));
  server.fail("gridhavenvoicepkg40", Fault::NotFound);
  server.set_package("gridhavenvoicepkg", {{40, 0, u"British"}});
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_TRUE(drive->phone()->is_trl());
  EXPECT_EQ(drive->client_version(), L"2.0_TRLb");
  std::vector<DownloadItem> catalog;
  ASSERT_EQ(get_catalog(catalog), RC_OK);
  EXPECT_THAT(outline(catalog), testing::StartsWith("40 11("));
  // The package with the number is tried once; its failure leads to the common package instead of
  // an error.
  EXPECT_EQ(server.requests("gridhavenvoicepkg40").size(), 1u);
}

TEST_F(Catalog, ThatFailedToLoadIsAFailureAndIsLoadedByTheNextCall) {
  ASSERT_EQ(select_card(), RC_OK);
  std::vector<DownloadItem> catalog;
  // The last case lets the map package itself arrive and spoils tiles.xml, which must fail the
  // whole catalog too.
  const std::tuple<const char*, Fault> faults[] = {
      {"map5", Fault::NotFound}, {"map5", Fault::WrongType}, {"tiles.xml", Fault::Cut}};
  for (const auto& [name, fault] : faults) {
    server.fail(name, fault);
    EXPECT_EQ(get_catalog(catalog), RC_SERVER_FAILED) << name;
    Ids ids;
    EXPECT_EQ(GetRegionList(ids), RC_SERVER_FAILED);
    server.resume();
  }
  // No failure is remembered: with the server back, a download loads the catalog by itself,
  // without a get_catalog() before it.
  EXPECT_EQ(download({kBaltia}), RC_OK);
  ASSERT_EQ(get_catalog(catalog), RC_OK);
  EXPECT_EQ(outline(catalog), "300(301 302) 11(121 122(123))");
}

TEST_F(Catalog, APackageIsReadPageByPagePastAnIncompleteRecord) {
  std::vector<Record> records;
  // Record 7 has no title and is the one left out, so 999 of 1000 remain. The map sign takes two
  // UTF-16 units, which checks that such pairs survive the conversion.
  for (std::uint32_t id = 0; id < 1000; ++id)
    records.push_back({id, 0, id == 7 ? u"" : u"東京 🗺", {{"Number", std::to_string(id)}}});
  server.set_package("big", records);
  PackageData package;
  ASSERT_EQ(GetPackage(package, L"big", L"", L"", L""), RC_OK);
  ASSERT_EQ(package.records.size(), 999u);
  EXPECT_EQ(package.Find(L"NUMBER", L"999")->url, L"東京 🗺");
  // This is null because record 7 was dropped, not because of the spelling: the line before finds
  // "Number" under another case.
  EXPECT_EQ(package.Find(L"number", L"7"), nullptr);
  EXPECT_EQ(server.requests("big").size(), 3u);
}

TEST_F(Catalog, AnUpdatePackageMustHoldExactlyOneEntry) {
  const Record record{1, 0, u"Update", server.offer("exe", "setup.exe", "12345")};
  URLInfo entry;
  EXPECT_EQ(GetUpdatePackage(L"update", L"", L"", L"", entry), RC_SERVER_FAILED);
  server.set_package("update", {record, record});
  // Two entries are an error of another kind than a package that cannot be had, and the caller's
  // entry stays as it was, with size 0.
  EXPECT_EQ(GetUpdatePackage(L"update", L"", L"", L"", entry), RC_FAILED);
  EXPECT_EQ(entry.size(), 0u);
  server.set_package("update", {record});
  EXPECT_EQ(GetUpdatePackage(L"update", L"", L"", L"", entry), RC_OK);
  EXPECT_EQ(entry.size(), 5u);
}

TEST_F(Catalog, ACancelThatEndsAReadingOfTheServerIsUsedUp) {
  write_files(card, files_of(kCoast));
  ASSERT_EQ(select_card(), RC_OK);
  server.set_package("update", {{1, 0, u"Update", server.offer("exe", "setup.exe", "12345")}});
  server.set_package("touchfw", {{1, 0, u"Maps", {{"client", "5.0"}}}});
  PackageData package;
  URLInfo entry;
  std::vector<DownloadItem> catalog;
  const std::vector<std::tuple<const char*, std::string, std::function<int()>>> readings = {
      {"GetPackage", "update", [&] { return GetPackage(package, L"update", L"", L"", L""); }},
      {"GetUpdatePackage", "update",
       [&] { return GetUpdatePackage(L"update", L"", L"", L"", entry); }},
      {"get_mapsapp_catalog", "touchfw", [] { return get_mapsapp_catalog(L"TRX"); }},
      {"KWGetMapCatalog", "map5", [&] { return KWGetMapCatalog(L"l01", L"0.1.18", catalog); }},
      {"KWGetVoiceCatalog", "gridhavenvoicepkg30",
       [&] { return KWGetVoiceCatalog(L"l01", L"0.1.18", catalog, false); }},
  };
  for (const auto& [name, request, reading] : readings) {
    reset_cancel();  // Each one on its own.
    // The cancel arrives while the request is being answered, so the reading is already under way
    // when it ends.
    server.when_asked(request, cancel_operation);
    EXPECT_EQ(reading(), RC_CANCELLED) << name;
    server.resume();
    // Listing the regions needs the map catalog, so a cancel still pending from the reading would
    // end this call as well.
    EXPECT_EQ(regions(), Ids{kCoast}) << name;
  }
}

TEST_F(Catalog, TheDownloadSizeCountsEachMissingAddOnOnceAndTheVoices) {
  // Add-on 501 also belongs to Alpenland, so it must be counted once for both regions. The catalog
  // has no 999, and an unknown add-on is passed over.
  server.edit_record("map5", 3, {{"CityIndex", "501, 999"}});
  write_files(card / "cities", voice_files("english", "2.0"));
  ASSERT_EQ(select_card(), RC_OK);
  // Both totals start at 1 to show that the call sets them and does not add to what they held.
  std::uint64_t download_bytes = 1;
  std::uint64_t content_bytes = 1;
  std::vector<DownloadItem> items;
  ASSERT_EQ(
      get_download_size({kBaltia, kAlpenland}, voices(), download_bytes, content_bytes, items),
      RC_OK);
  EXPECT_EQ(outline(items), "122 121 501 301");
  std::uint64_t sum = 0;
  for (const DownloadItem& item : items) sum += item.download_size();
  EXPECT_EQ(download_bytes, sum);

  ASSERT_EQ(download({kAlpenland}), RC_OK);
  // Alpenland brought 501 onto the card, so only 122 is new. It is appended, because items still
  // holds the four entries of the first call.
  ASSERT_EQ(get_download_size({kBaltia}, download_bytes, content_bytes, items), RC_OK);
  EXPECT_EQ(outline(items), "122 121 501 301 122");
  EXPECT_EQ(content_bytes, 7000u);
  // An unknown region, unlike an unknown add-on, fails the call.
  EXPECT_EQ(get_download_size({999}, download_bytes, content_bytes, items), RC_FAILED);
}

TEST_F(Catalog, VoicesCannotBeCountedOrFetchedWhileTheServerCannotSayWhatItOffers) {
  server.fail("gridhavenvoicepkg30", Fault::NotFound);
  select_card();
  VoiceItem english;
  english.voice_id = L"english_f";
  english.version = VersionInfo::FromString(L"1.0");
  std::uint64_t download_bytes = 0;
  std::uint64_t content_bytes = 0;
  std::vector<DownloadItem> items;
  // An unreachable voice package must be reported. A size of 0 with RC_OK would look as if there
  // were nothing to fetch.
  EXPECT_EQ(get_download_size({}, {english}, download_bytes, content_bytes, items),
            RC_SERVER_FAILED);
  EXPECT_EQ(download({}, {english}), RC_SERVER_FAILED);
  server.resume();
  ASSERT_EQ(get_download_size({}, {english}, download_bytes, content_bytes, items), RC_OK);
  EXPECT_EQ(outline(items), "301");
}

TEST_F(Catalog, ANewerVoiceWithoutAVersionIsFoundByItsLanguage) {
  ASSERT_EQ(select_card(), RC_OK);
  VoiceItem named;
  named.name = L"ENGLISH";
  // The language code outweighs the name: this voice is called english but is matched by L03 to
  // 302, while the one without a code is matched by name to 301. The unknown voice is skipped
  // without an error.
  VoiceItem coded;
  coded.name = L"english";
  coded.lang_id = L"L03";
  VoiceItem unknown;
  unknown.name = L"Klingon";
  std::uint64_t download_bytes = 0;
  std::uint64_t content_bytes = 0;
  std::vector<DownloadItem> items;
  ASSERT_EQ(get_download_size({}, {named, coded, unknown}, download_bytes, content_bytes, items),
            RC_OK);
  EXPECT_EQ(outline(items), "301 302");
}

}  // namespace
}  // namespace Halvane
