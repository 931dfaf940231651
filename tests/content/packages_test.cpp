/*
 * Checks how the server's package lists become catalogs, region maps and device tables. The plain
 * tests hand text or entries straight to the builders and parsers. Tests on the Packages fixture
 * have a test server at hand, whose answers they can set before fetching and whose recorded
 * requests they can inspect. Two tests send the same input along two routes that must agree: bulk
 * against single catalog insertion, and regions read one at a time against those of a wholly
 * parsed tree.
 */
#include <tinyxml.h>

#include <random>

#include "content/packages/catalog_builder.h"
#include "content/packages/language_table.h"
#include "content/packages/map_packages.h"
#include "content/packages/maps_app_package.h"
#include "content/packages/package_containers.h"
#include "content/packages/speedcam_package.h"
#include "content/packages/vexal_devices.h"
#include "content/protocol/server_url.h"
#include "content/protocol/xml.h"
#include "platform/utf8.h"
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;

using Packages = ServerTest;

// Fills in what places an entry in the tree, its name, id and parent; the other texts stay empty
// and the other numbers 0. Values meet the members of URLInfo by position, so a member inserted
// there shifts the ones after it here.
URLInfo entry(std::uint32_t id, std::uint32_t parent_id, std::wstring name = L"") {
  return {std::move(name), L"", L"", L"", L"", L"", L"", 0, 0, id, parent_id, 0, {}};
}

// Writes a tree as one string, so that a single comparison covers titles, nesting and sibling
// order. An item 0 with the children 1 and 2 gives 0(1()2()).
std::wstring titles(const std::vector<DownloadItem>& items) {
  std::wstring text;
  for (const DownloadItem& item : items)
    text.append(item.title()).append(L"(").append(titles(item.sub_items())).append(L")");
  return text;
}

TEST(CatalogBuilder, GivesTheTreeOfSingleInsertionsEvenWithRepeatedIds) {
  // The fixed seed lets a failing round be repeated with the same standard library.
  std::mt19937 random(1);
  for (std::uint32_t round = 0; round < 300; ++round) {
    // Round 0 draws ids from 0 to 2 and round 29 from 0 to 31. With 60 entries a round, ids are
    // bound to repeat, and an entry can be its own parent or arrive before its parent.
    std::uniform_int_distribution<std::uint32_t> any_id(0, 2 + round % 30);
    std::vector<URLInfo> entries;
    std::vector<DownloadItem> expected;
    for (int i = 0; i < 60; ++i) {
      // The running number as title keeps entries with the same id apart in the compared text.
      entries.push_back(entry(any_id(random), any_id(random), std::to_wstring(i)));
      DownloadItem::InsertInCatalog(expected, DownloadItem(entries.back()),
                                    entries.back().parent_id());
    }
    std::vector<DownloadItem> built;
    // The second call has to carry on from the tree that the first one left, including entries
    // whose parent or children came in the other batch.
    CatalogBuilder::insert_all(built, std::span(entries).first(25));
    CatalogBuilder::insert_all(built, std::span(entries).subspan(25));
    ASSERT_EQ(titles(built), titles(expected));
  }
}

TEST(CatalogBuilder, AnEndlessChainOfParentsDoesNotMakeAnEndlessTree) {
  std::vector<URLInfo> entries;
  // Entry 1 names the parent 0, which no entry has, and every later entry hangs below the one
  // before it. Without a limit this would be one root with 1000 levels.
  for (std::uint32_t id = 1; id <= 1000; ++id) entries.push_back(entry(id, id - 1));
  std::vector<DownloadItem> catalog;
  CatalogBuilder::insert_all(catalog, entries);
  // Four top-level items instead of one: an entry that would lie too deep starts again at the top.
  EXPECT_EQ(catalog.size(), 4u);
}

TEST(RegionMap, ReadsRegionsAndCountsTheirTiles) {
  RegionQNRMap regions;
  for (const std::string bad : {"", "<Package>", "<Other/>"})
    EXPECT_FALSE(regions.Load(bad)) << bad;
  // Catalog ids carry a 1 in front, so Id 7 is looked up as 17, and 8x, read up to the letter, as
  // 18.
  ASSERT_TRUE(regions.Load(std::string(
      "<Package><Skipped Id='5'/><File Id='7' Description='first'><Tile>gone</Tile></File>"
      "<Any Id='8x'><Tile>AA</Tile><Tile/><Tile>bb</Tile></Any><File "
      "Id='4000000000'><Tile>aa</Tile></File>"
      "<File Id='7' Description='Köln'><Tile>aa</Tile><Tile>Aa</Tile></File><File/></Package>")));
  // Skipped stands before the first File and gives no region, although Any, which comes after it,
  // does.
  EXPECT_EQ(regions.find_region(15), nullptr);
  EXPECT_EQ(regions.find_region(17)->name(), L"Köln");
  // The last File has neither an Id nor tiles, and a region that waits for no tile is complete
  // from the start.
  EXPECT_TRUE(regions.find_region(1)->is_complete());

  std::vector<Region*> users;
  regions.regions_with_tile(L"gone", users);
  regions.regions_with_tile(L"aA", users);
  // No region is listed for "gone", because the later File with Id 7 replaced the one that used
  // it. Tile names match in any case, and the File with Id 4000000000 is not listed although it
  // names the tile too.
  ASSERT_THAT(users, testing::ElementsAre(regions.find_region(17), regions.find_region(18)));
  // Region 17 names aa and Aa, which are one tile, so a single find completes it; region 18 still
  // waits for bb.
  EXPECT_TRUE(users[0]->is_complete());
  EXPECT_FALSE(users[1]->is_complete());
  regions.reset_tile_counts();
  EXPECT_FALSE(users[0]->is_complete());
}

TEST(RegionMap, ALaterListAddsItsRegionsAndReplacesThoseOfTheSameId) {
  RegionQNRMap regions;
  ASSERT_TRUE(
      regions.Load(std::string("<Package><File Id='1'><Tile>a</Tile><Tile>b</Tile></File>"
                               "<File Id='2'><Tile>b</Tile><Tile>c</Tile></File></Package>")));
  // Nothing is cleared between the two loads: region 11 stays, region 12 is replaced and region 10
  // is added.
  ASSERT_TRUE(
      regions.Load(std::string("<Package><File Id='2' Description='new'><Tile>d</Tile></File>"
                               "<File Id='0'><Tile>B</Tile><Tile>d</Tile></File></Package>")));
  EXPECT_EQ(regions.find_region(12)->name(), L"new");

  std::vector<Region*> users;
  for (const wchar_t* tile : {L"a", L"b", L"c", L"d"}) regions.regions_with_tile(tile, users);
  const auto first = regions.find_region(11);
  const auto second = regions.find_region(12);
  const auto zero = regions.find_region(10);
  // Tile a gives region 11, b gives 10 and 11, c gives none since the old region 12 is gone, and d
  // gives 10 and 12. Within one tile the lower id comes first, even though region 10 was loaded
  // last.
  ASSERT_THAT(users, testing::ElementsAre(first, zero, first, zero, second));
  EXPECT_TRUE(first->is_complete());
  EXPECT_TRUE(second->is_complete());
  EXPECT_TRUE(zero->is_complete());
}

// Turns an element into text, so that elements belonging to different documents can be compared by
// content.
std::string printed(const TiXmlNode& node) {
  TiXmlPrinter printer;
  node.Accept(&printer);
  return printer.Str();
}

/// The regions 10 to 99, which the lists below use, with their names and tiles.
std::string regions_of(RegionQNRMap& regions) {
  std::string text;
  for (std::uint32_t id = 10; id < 100; ++id) {
    const Region* region = regions.find_region(id);
    if (region == nullptr) continue;
    text += std::to_string(id) + " " + platform::encode_utf8(region->name()) + ":";
    // A tile holds an index that its own map resolves, so two maps are compared by tile names
    // rather than by indexes.
    for (const Region::Tile& tile : region->tiles())
      text.append(" ").append(regions.tile_name(tile.index));
    text += "\n";
  }
  return text;
}

/// The same list in a shape that is parsed whole: TinyXML passes over a document type.
std::string parsed_whole(std::string list) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A byte order mark counts only as the very first bytes, so the document type goes in behind it,
  // at offset 3, and otherwise at 0.
  return list.insert(list.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0,
                     "<!DOCTYPE Package>");
}

TEST(RegionMap, AListReadOneRegionAtATimeGivesWhatItsWholeTreeGives) {
  const struct {
    std::string list;
    // What read_root_children should return: true if it could hand over the root's children one at
    // a time.
    bool in_pieces;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Package Name=\"maps\">\n"
       "  <File Id=\"1\" Description=\"Alpen\"><Tile>A1</Tile>\n<Tile>a2</Tile></File>\n"
       "  <File Id=\"2\" Description=\"Bergen\"><Tile>a2</Tile><Tile>b&amp;1</Tile></File>\n"
       "</Package >\n",
       true},
      {"<!-- a --><Package><!-- b --><File Id='1'><!-- c --><Tile>a</Tile></File><!-- d -->"
       "</Package><!-- e -->\n<?done?>\n",
       true},
      {"<Package><File Id='1'><Tile><![CDATA[<B&c></Tile>]]></Tile></File></Package>", true},
      {"<Package Note='a>b' Other=\"it's\"><File Id='1' Description='say \"x>y<z\"'>"
       "<Tile>a</Tile></File></Package>",
       true},
      {"<Package><Skipped Id='5'/><File Id='7'><Tile>a</Tile></File><Any Id='8'/></Package>", true},
      {"<Package><File Id='1'/><File Id='2' Description='x' /></Package>", true},
      {"<Package/>", true},
      {"<Package> </Package>", true},
      // How TinyXML reads "&#233;" and the bytes after it depends on the encoding it finds.
      {"<Package><File Id='1' Description='K\xC3\xB6ln &#233;'><Tile>\xC3\x84</Tile></File>"
       "</Package>",
       true},
      {"\xEF\xBB\xBF<Package><File Id='1' Description='K\xC3\xB6ln &#233;'/></Package>", true},
      {"<?xml version='1.0'?><Package><File Id='1' Description='&#233;'/></Package>", true},
      {"<?xml-stylesheet href='a.xsl'?><Package><File Id='1' Description='&#233;'/></Package>",
       true},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><Package><File Id='1' "
       "Description='K\xF6ln &#233;'><Tile>\xC4</Tile></File></Package>",
       true},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><Package><File Id='1' "
       "Description='&#233;'/></Package>",
       true},
      // Shapes that are parsed whole, whether they parse or not.
      {"<Package><File Id='1'><Tile>a</Tile></File></Package>junk<Bad a a>", false},
      {"<Package><File Id='1'><Tile>a</Tile></File></Package><Package><File Id='2'/></Package>",
       false},
      {"<!DOCTYPE Package><Package><File Id='1'><Tile>a</Tile></File></Package>", false},
      {"<Package>text<File Id='1'/></Package>", false},
      {"<Other><File Id='1'/></Other>", false},
      {"<?xml version?><Package><File Id='1'/></Package>", false},
      {"<Package><File Id='1'><Tile>a</Tile></File><File Id='2' Id='3'/></Package>", false},
      {"<Package><File Id='1'><Tile>a</Tile></File><File Id='2'><Tile>b</File></Package>", false},
      {"<Package a='1' a='2'><File Id='1'/></Package>", false},
      {"<Package><File Id='1'><Tile>a</Tile></File><!-- open", false},
      {"<Package><File Id='1'><Tile>a</Tile></File>", false},
  };
  for (const auto& [list, in_pieces] : cases) {
    SCOPED_TRACE(list);
    std::vector<char> text(list.begin(), list.end());
    std::vector<std::string> pieces;
    // The child is printed at once, so no pointer to it is kept beyond the callback.
    const auto read = [&](const TiXmlElement& child) { pieces.push_back(printed(child)); };
    EXPECT_EQ(read_root_children(text, "Package", read), in_pieces);

    TiXmlDocument whole;
    std::string error;
    // Null both when the text does not parse and when it parses without a Package at the top, as
    // with the root Other.
    const TiXmlElement* root =
        parse_xml(list, whole, error) ? whole.FirstChildElement("Package") : nullptr;
    // A list that is refused partway, such as one with a repeated Id in its second File, may
    // already have handed over children, so the pieces are compared only for accepted lists.
    if (in_pieces) {
      ASSERT_NE(root, nullptr);
      std::vector<std::string> children;
      for (const auto* child = root->FirstChildElement(); child != nullptr;
           child = child->NextSiblingElement())
        children.push_back(printed(*child));
      EXPECT_EQ(pieces, children);
    }

    RegionQNRMap regions;
    RegionQNRMap from_whole_tree;
    EXPECT_EQ(regions.Load(list), root != nullptr);
    EXPECT_EQ(from_whole_tree.Load(parsed_whole(list)), root != nullptr);
    // This is checked for failed loads too: neither route may leave regions behind that the other
    // does not.
    EXPECT_EQ(regions_of(regions), regions_of(from_whole_tree));
  }
}

TEST_F(Packages, CatalogIdsGainOrLoseALeadingDigit) {
  const Map20Package newer(L"", L"");
  EXPECT_EQ(newer.to_catalog_id(0), 10u);
  EXPECT_EQ(newer.to_catalog_id(999'999'999), 1'999'999'999u);
  // A 1 in front of 1'000'000'000 would make 11'000'000'000, which 32 bits cannot hold, so the
  // result is 0.
  EXPECT_EQ(newer.to_catalog_id(1'000'000'000), 0u);
  // A single digit is kept as it is. 20345 loses its 2, and the 0 that then leads has no value,
  // which leaves 345.
  for (const auto& [value, stripped] :
       {std::pair{7u, 7u}, {10u, 0u}, {20345u, 345u}, {4294967295u, 294967295u}}) {
    EXPECT_EQ(strip_leading_digit(value), stripped);
  }
  // The same as stripping twice: 20345 becomes 345, then 45.
  EXPECT_EQ(Map1Package(L"", L"").record_id({.id = 20345, .url = {}, .attributes = {}}), 45u);
}

TEST_F(Packages, TheMapVersionChoosesThePackageAndHowTheVersionIsSent) {
  const std::tuple<std::wstring, std::string, std::u16string> cases[] = {
      {L"0.1.18", "map5", u"00.01.18"},
      {L"0.1.18.3", "map5", u"00.01.18.3"},
      {L"1.0.5h", "gridhavenzippkg", u"1.0.5h"}};
  for (const auto& [version, package, sent] : cases) {
    MapContainer container(nullptr);
    // The test has to stop here if the load fails, because the next check takes the last recorded
    // request.
    ASSERT_EQ(container.kw_load(L"l01", version), RC_OK) << version;
    EXPECT_THAT(server.requests(package).back().query,
                testing::HasSubstr(wire::hex(wire::text(sent))));
  }
}

TEST_F(Packages, UpdateEntriesNeedBothSizesAndKnowTheirChildren) {
  // Both attributes are present, which is enough to keep an entry even though one holds no number.
  // " 12x" is read as 12, past the blank and up to the letter.
  const Attributes sizes = {{"ByteSize", " 12x"}, {"ContentSize", "none"}};
  server.set_package(
      "update", {{1, 0, u"parent", merged(sizes, {{"md5", "wrong case"}, {"File", "\"kept\""}})},
                 {2, 1, u"child", sizes},
                 {3, 2, u"no sizes"}});
  std::vector<URLInfo> entries;
  ASSERT_EQ(URL_Helper(get_server_url()).download_update_package({L"update"}, entries), RC_OK);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(entries[0].url(), L"\"kept\"");
  EXPECT_STREQ(entries[0].md5(), L"");
  EXPECT_EQ(entries[0].size(), 12u);
  EXPECT_EQ(entries[0].has_children(), 1u);
  // Record 3 names entry 2 as its parent but was dropped for lack of sizes, so it does not count
  // as a child.
  EXPECT_EQ(entries[1].has_children(), 0u);
}

TEST_F(Packages, APackageWhoseLaterPageFailsHoldsNothingAndIsFetchedAgain) {
  std::vector<Record> records;
  for (std::uint32_t id = 1; id <= 600; ++id) records.push_back({id, 0, u"installer"});
  server.set_package("touchfw", records);
  // The failure is switched on from within a request for the package, so that the fetch breaks off
  // after it has begun.
  server.when_asked("touchfw", [&] { server.fail("touchfw", Fault::NotFound); });
  MapsAppPackage package;
  EXPECT_EQ(package.load(L"s60"), RC_SERVER_FAILED);
  EXPECT_FALSE(package.is_loaded());
  server.resume();
  ASSERT_EQ(package.load(L"s60"), RC_OK);
  // Exactly 600 also shows that records of the failed attempt were not kept in front of the new
  // ones.
  EXPECT_EQ(package.records().records.size(), 600u);
}

TEST_F(Packages, ThePhoneApplicationPackageIsFetchedAgainOnlyForAnotherPlatform) {
  server.set_package("touchfw", {{1, 0, u"installer"}});
  MapsAppPackage package;
  ASSERT_EQ(package.load(L"s60"), RC_OK);
  ASSERT_EQ(package.load(L"s60"), RC_OK);
  // The second load for the same platform was answered without asking the server.
  EXPECT_EQ(server.requests("touchfw").size(), 1u);
  server.set_package("touchfw", {{2, 0, u"other installer"}, {3, 0, u"another"}});
  ASSERT_EQ(package.load(L"uiq"), RC_OK);
  // Two records, not three: the list for the new platform replaces the old one.
  EXPECT_EQ(package.records().records.size(), 2u);
  EXPECT_THAT(server.requests("touchfw").back().query,
              testing::HasSubstr(wire::hex(wire::text(u"uiq"))));
}

TEST_F(Packages, TheDeviceListSkipsModelsWithUnknownProperties) {
  // Phone-A comes twice and the later record wins. Phone-B has no number as its os and Phone-C an
  // unknown mapsversion, so neither is listed.
  server.set_package("mclients", {{1, 0, u"Phone-A", {{"os", "320"}, {"mapsversion", "UP"}}},
                                  {2, 0, u"Phone-A", {{"os", "700"}, {"mapsversion", "Cl"}}},
                                  {3, 0, u"Phone-B", {{"os", "abc"}, {"mapsversion", "up"}}},
                                  {4, 0, u"Phone-C", {{"os", "320"}, {"mapsversion", "new"}}}});
  const VexalDevices devices;
  DeviceProperties found;
  ASSERT_TRUE(devices.get_generation(L"PHONE-a", found));
  EXPECT_EQ(found.generation, 700u);
  EXPECT_TRUE(found.clean_install);
  EXPECT_FALSE(devices.get_generation(L"Phone-B", found) ||
               devices.get_generation(L"Phone-C", found));
}

TEST(SpeedcamFiles, AreNamedByAVersionAndAName) {
  SpeedcamFile file;
  // The folder is ignored despite its dot. Four numbers form the version, the next part is the
  // name and the rest is dropped. Three numbers, or four words, are refused.
  ASSERT_TRUE(SpeedcamPkg::parse_speedcam_file(L"a.b\\1.2.3.4.alerts.bin", file));
  EXPECT_EQ(file.version.ToString() + file.name, L"1.2.3.4alerts");
  EXPECT_FALSE(SpeedcamPkg::parse_speedcam_file(L"1.2.3.alerts", file));
  EXPECT_FALSE(SpeedcamPkg::parse_speedcam_file(L"read.me.first.please.txt", file));
}

TEST(LanguageTable, NamesAWholeLanguageInAnyCase) {
  // "-" stands for a code that is left as it was.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"English", L"L01"},   {L"ENGLISH_US", L"L10"},
      {L"french", L"L02"},    {L"french (CANADA)", L"L51"},
      {L"French_CA", L"L51"}, {L"galician", L"L402"},
      {L"english ", L"-"},    {L"", L"-"},
      {L"L01", L"-"}};
  for (const auto& [name, expected] : cases) {
    std::wstring code = L"-";
    // The name must match as a whole, so a trailing blank is enough to miss, and a code such as
    // L01 is not itself a name.
    EXPECT_EQ(LanguageTable::find(name, code), expected != L"-") << to_string(name);
    EXPECT_EQ(code, expected) << to_string(name);
  }
}

}  // namespace
}  // namespace Halvane
