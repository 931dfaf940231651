/*
 * Checks the calls that work on a folder instead of a connected card: catalogs for a given
 * version, loads into a target folder, and virtual drives that collect archives without unpacking
 * them. A load finds its item in a package from the server by name or file name and takes the
 * archive from an output folder, an address or the place that the record names. A virtual drive is
 * made from an existing drive and must be selected before download_virtual(). Much of the checking
 * concerns which folders may be read, filled or emptied.
 */
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;

class Kilnware : public ServerTest {
 protected:
  // Fetches a served file into a folder with the library's own single-file download. It leaves a
  // request in the server's record, which tests that count requests must allow for.
  void copy_from_server(const std::string& file_name, const std::wstring& folder) {
    fs::create_directories(folder);
    std::wstring path;
    ASSERT_EQ(DownloadFile(to_wstring(server.url_of(file_name)), folder, 0, path), RC_OK);
  }
};

TEST_F(Kilnware, GetsTheCatalogsOfAVersionWithoutADrive) {
  server.set_package("gridhavenzippkg", {{27, 0, u"Older map"}});
  server.set_package("gridhavenvoicepkg40", {{40, 0, u"Older voice"}});
  std::vector<DownloadItem> catalog;
  EXPECT_EQ(KWGetMapCatalog(L"l01", L"0.1.18", catalog), RC_OK);
  EXPECT_EQ(KWGetMapCatalog(L"l01", L"1.0.5", catalog), RC_OK);
  EXPECT_EQ(KWGetVoiceCatalog(L"l01", L"", catalog, true), RC_OK);
  EXPECT_EQ(KWGetVoiceCatalog(L"l01", L"2.0", catalog, true), RC_OK);
  // The calls append to the same vector, so the outline shows the four results in order. The
  // version picks the package: 0.1.18 and the empty one lead to the newer layout, 1.0.5 and 2.0 to
  // the older, where 27 is listed as 7.
  EXPECT_EQ(outline(catalog), "11(121 122(123)) 7 300(301 302) 40");
  EXPECT_THAT(server.requests("map5").at(0).query,
              testing::HasSubstr(wire::hex(wire::text(u"00.01.18"))));
  // A version that cannot be read as numbers is an error and does not fall back to a default as
  // the empty one does.
  EXPECT_EQ(KWGetMapCatalog(L"l01", L"latest", catalog), RC_FAILED);
  EXPECT_EQ(KWGetVoiceCatalog(L"l01", L"latest", catalog, false), RC_FAILED);
}

TEST_F(Kilnware, FillsATargetFromItsOutputFolder) {
  server.set_package(
      "kilnwaredata",
      {{25, 0, u"Navi", server.offer("Region", "navi.zip", zip_of({{"0/0/navi.cdt", "navi"}}))}});
  // The index archive is needed as well, because loading Alpenland also loads its add-on.
  for (const char* file : {"alpenland.zip", "index.zip", "german.zip", "navi.zip"})
    copy_from_server(file, L"output");
  drive = KWCreatePhoneDrive(L"source", L"card");
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->home_path(), L"card");
  EXPECT_EQ(drive->connection_type(), CONNECTION_KILNWARE);

  // Names are matched without regard to case. The next call leaves the name empty and finds its
  // voice by file name instead.
  EXPECT_EQ(KWLoadMap(drive, L"ALPENLAND", L"", L"output"), RC_OK);
  EXPECT_EQ(KWLoadVoice(drive, L"", L"German.ZIP", L"output"), RC_OK);
  EXPECT_EQ(KWLoadNaviRegion(drive, L"navi", L"", L"output"), RC_OK);
  EXPECT_EQ(KWLoadMap(drive, L"Atlantis", L"", L"output"), RC_FAILED);
  // Baltia is in the catalog, unlike Atlantis, but its archive is not in the output folder. The
  // load fails and does not turn to the server for it.
  EXPECT_EQ(KWLoadMap(drive, L"Baltia", L"", L"output"), RC_FILE_SYSTEM_FAILED);
  // A file of this kind has a size but cannot be read to that length.
  fs::create_symlink("/sys/kernel/uevent_seqnum", "output/baltia.zip");
  EXPECT_EQ(KWLoadMap(drive, L"Baltia", L"", L"output"), RC_FILE_SYSTEM_FAILED);
  EXPECT_FILES(
      card_content(),
      merged(files_of(kAlpenland), below("cities", merged(voice_files("german", "2.0"),
                                                          {{"diskcache/0/0/navi.cdt", "navi"}}))));
  // The one request is the copy made above; the load itself read the archive from the output
  // folder.
  EXPECT_EQ(server.requests("alpenland.zip").size(), 1u);
  EXPECT_THAT(server.requests("map5").at(0).query,
              testing::HasSubstr(wire::hex(wire::text(u"L10"))));
}

TEST_F(Kilnware, ARelativeTargetStaysTheFolderThatItNamedAtFirst) {
  drive = KWCreatePhoneDrive(L"http://", L"card");
  write_files("other/card", blank_card());
  fs::current_path("other");
  // This drive is made after the change of folder, so the same relative name now means other/card,
  // while the first drive must keep to the folder it was given.
  EXPECT_EQ(KWLoadMap(KWCreatePhoneDrive(L"http://", L"card"), L"Baltia", L"", L""), RC_OK);
  EXPECT_EQ(KWLoadMap(drive, L"Côte", L"", L""), RC_OK);
  // The working folder is now "other", so "card" here is the second target.
  EXPECT_FILES(content_of(read_files("card")), files_of(kBaltia));
  EXPECT_FILES(card_content(), files_of(kCoast));
}

TEST_F(Kilnware, FillsATargetFromAnHttpSource) {
  // Names ending in .invalid do not resolve, so Coast can be loaded only if the address passed as
  // output replaces the one in the record.
  server.edit_record("map5", 4, {{"File", "http://elsewhere.invalid/coast.zip"}});
  drive = KWCreatePhoneDrive(L"HTTP://source", L"card");
  EXPECT_EQ(KWLoadMap(drive, L"Côte", L"", L"http://" + server.root() + L"/files"), RC_OK);
  EXPECT_EQ(KWLoadMap(drive, L"Baltia", L"", L""), RC_OK);
  // The files of Coast are among those of Baltia, so after both loads the card holds just
  // Baltia's.
  EXPECT_FILES(card_content(), files_of(kBaltia));
}

TEST_F(Kilnware, OpensAPathThatTheServerNamesOnlyBelowTheSourceFolder) {
  // The name source2 begins like source, so comparing the paths as plain text would let it
  // through. The other two refused paths leave the folder by ".." and by a link.
  write_files(".", {{"source/inside.cdt", "inside"}, {"source2/secret", "secret"}});
  fs::create_symlink("../source2/secret", "source/link");
  std::vector<Record> records;
  for (const char* path :
       {"source/inside.cdt", "source2/secret", "source/../source2/secret", "source/link"}) {
    const auto number = static_cast<std::uint32_t>(records.size());
    // The record's title is its number as a digit, so the loads below can name the four paths "0"
    // to "3".
    records.push_back({20 + number,
                       0,
                       {static_cast<char16_t>(u'0' + number)},
                       {{"Type", "region"}, {"File", fs::absolute(path)}}});
  }
  server.set_package("kilnwaredata", records);
  drive = KWCreatePhoneDrive(L"source", L"card");
  EXPECT_EQ(KWLoadNaviRegion(drive, L"0", L"", L""), RC_OK);
  for (const wchar_t* name : {L"1", L"2", L"3"})
    EXPECT_EQ(KWLoadNaviRegion(drive, name, L"", L""), RC_FILE_SYSTEM_FAILED) << name;
  EXPECT_FILES(card_content(), {{"cities/diskcache/inside.cdt", "inside"}});
}

TEST_F(Kilnware, AVirtualDriveStartsEmptyAndCollectsSoundArchives) {
  replace_card(merged(private_card(), {{"cities/taken", "x"}}));
  write_file("virtual/old/file", "old");
  ASSERT_EQ(select_card(), RC_OK);
  // The target is emptied first, so the old file goes. The new drive gets the folder layout and
  // map version of the real one, but not its cities/taken.
  const PhoneDrive* virtual_drive = KWCreateVirtualPhoneDrive(drive, L"virtual");
  ASSERT_NE(virtual_drive, nullptr);
  EXPECT_EQ(virtual_drive->home_path(), wide_path("virtual"));
  EXPECT_THAT(read_files("virtual"),
              testing::ElementsAre(
                  testing::Pair("private/20001f63/diskcache/config.cfg", config_file(kMapVersion)),
                  testing::Key("qf")));

  ASSERT_EQ(select_phone_drive(virtual_drive->id()), RC_OK);
  take_messages();
  ASSERT_EQ(download_virtual({kCoast}), RC_OK);
  // There are no UNZIP steps: a virtual drive keeps the archive as it came, under data.
  EXPECT_THAT(take_steps(),
              testing::ElementsAre("DOWNLOAD PACKAGE_STARTED", "DOWNLOAD ITEM_STARTED 123",
                                   "DOWNLOAD ... 123", "DOWNLOAD ITEM_FINISHED 123",
                                   "DOWNLOAD PACKAGE_FINISHED"));
  copy_from_server("coast.zip", L"expected");
  server.fail("coast.zip", Fault::Corrupt);
  server.fail("baltia.zip", Fault::Corrupt);
  EXPECT_EQ(download_virtual({kCoast}), RC_SERVER_FAILED);
  EXPECT_EQ(download_virtual({kBaltia}), RC_SERVER_FAILED);
  // The failed repeat must not touch the sound coast.zip from before, and the spoilt baltia.zip
  // must not be stored.
  EXPECT_FILES(read_files("virtual/data"), read_files("expected"));
  server.resume();
  ASSERT_EQ(download_virtual({kBaltia}), RC_OK);
  // Nothing that the downloads noted for a cleanup is left behind.
  for (const auto& [path, bytes] : read_files("virtual"))
    EXPECT_FALSE(fs::path(path).filename().string().starts_with(".halvane-partial")) << path;
}

TEST_F(Kilnware, ACancelThatEndsTheFillingOfALoadIsUsedUp) {
  write_files(card, files_of(kCoast));
  ASSERT_EQ(select_card(), RC_OK);
  const std::vector<std::tuple<const char*, std::string, std::function<int()>>> loads = {
      {"KWLoadMap", "map5", [&] { return KWLoadMap(drive, L"Baltia", L"", L""); }},
      {"KWLoadVoice", "gridhavenvoicepkg30",
       [&] { return KWLoadVoice(drive, L"German", L"", L""); }},
      {"KWLoadNaviRegion", "kilnwaredata",
       [&] { return KWLoadNaviRegion(drive, L"Navi", L"", L""); }},
  };
  for (const auto& [name, request, load] : loads) {
    reset_cancel();  // Each one on its own.
    server.when_asked(request, cancel_operation);
    // A load reports a cancel as RC_FAILED, unlike the catalog calls, which return RC_CANCELLED.
    EXPECT_EQ(load(), RC_FAILED) << name;
    server.resume();
    // A cancel left pending by the load would end this listing.
    EXPECT_EQ(regions(), Ids{kCoast}) << name;
  }
  EXPECT_FILES(card_content(), files_of(kCoast));
}

TEST_F(Kilnware, ACancelThatEndsTheFillingOfAVirtualDownloadIsUsedUp) {
  replace_card(private_card());
  ASSERT_EQ(select_card(), RC_OK);
  const PhoneDrive* virtual_drive = KWCreateVirtualPhoneDrive(drive, L"virtual");
  ASSERT_NE(virtual_drive, nullptr);
  ASSERT_EQ(select_phone_drive(virtual_drive->id()), RC_OK);
  server.when_asked("map5", cancel_operation);
  // The cancel comes while the catalog is being read, before an archive is asked for, so the data
  // folder must stay empty.
  EXPECT_EQ(download_virtual({kCoast}), RC_CANCELLED);
  server.resume();
  EXPECT_EQ(regions(), Ids{});
  EXPECT_FILES(read_files("virtual/data"), {});
}

TEST_F(Kilnware, AVirtualDriveNeverEmptiesTheRealOne) {
  write_files(card, merged(files_of(kAlpenland), voice_files("cities/english", "2.0")));
  fs::create_directory_symlink("card", "link");
  ASSERT_EQ(select_card(), RC_OK);
  const Files before = read_files(".");
  // These targets are the real drive's folder, a folder around it or one inside it with content,
  // written in different ways: as a link, with backslashes and through a missing folder. Making a
  // virtual drive empties its target, so they must be refused.
  for (const wchar_t* target : {L"", L".", L"card", L"link", L"card\\cities",
                                L"card/cities/diskcache/A", L"missing/../card/cities/english"}) {
    EXPECT_EQ(KWCreateVirtualPhoneDrive(drive, target), nullptr) << target;
  }
  EXPECT_EQ(KWCreateVirtualPhoneDrive(nullptr, L"tmp"), nullptr);
  EXPECT_FILES(read_files("."), before);
  // A folder inside the card that does not exist yet is accepted, since nothing in it could be
  // lost.
  EXPECT_NE(KWCreateVirtualPhoneDrive(drive, L"card/new/virtual"), nullptr);

  write_file("Maps/holiday.jpg", "photo");
  // The folder Maps differs from the target only in case and must not be taken for it, or the
  // photo would be deleted.
  EXPECT_NE(KWCreateVirtualPhoneDrive(drive, L"maps"), nullptr);
  EXPECT_FILES(read_files("Maps"), {{"holiday.jpg", "photo"}});

  // A real drive over a relative folder stays where it was made.
  write_files("first/card", blank_card());
  fs::current_path("first");
  const PhoneDrive* relative = KWCreatePhoneDrive(L"source", L"card");
  fs::current_path("..");
  ASSERT_NE(relative, nullptr);
  // The relative drive was made inside "first". Its home must still be recognised by the full path
  // after the working folder has changed back.
  EXPECT_EQ(KWCreateVirtualPhoneDrive(relative, wide_path(fs::absolute("first/card"))), nullptr);
  EXPECT_FILES(read_files("first/card"), blank_card());
}

}  // namespace
}  // namespace Halvane
