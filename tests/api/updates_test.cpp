/*
 * Drives a card through version checks and updates against a scripted server, then compares the
 * files on the card with what should be left. The usual path is to put files on the card, tell the
 * server which versions, records or faults to give out, select the card, and then call an update
 * function. Selecting reports newer maps or voices through its result code, while the update calls
 * do the replacing. Several tests let the server fail first and succeed later, so their later
 * steps depend on the state that the earlier ones left behind.
 */
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;

class Updates : public ServerTest {
 protected:
  // Takes the version from the raw leading bytes of the config file, without converting them. The
  // object is zeroed first and copy() stops at the end of the string, so a file that is too short
  // yields zeros for the missing part.
  Version recorded_version() const {
    Version version{};
    read_file(card / "cities/diskcache/config.cfg")
        .copy(reinterpret_cast<char*>(version.data()), sizeof version);
    return version;
  }
};

const Files kOldEnglish = below("cities", voice_files("english", "1.0"));

TEST_F(Updates, SelectingAsksTheVersionServiceAndFetchesWhatTheMarkerAsksFor) {
  // The empty chksrv file is the marker. It has to outlive the failed selection below, so that the
  // next selection still fetches the header and the tree.
  replace_card(merged(blank_card({}, {1, 2, 5, 0}), {{"cities/diskcache/chksrv", ""}}));
  server.set_version({1, 2, 5, 0});
  server.fail("header", Fault::WrongType);
  EXPECT_EQ(select_card(), RC_SERVER_FAILED);
  EXPECT_TRUE(fs::exists(card / "cities/diskcache/chksrv"));

  server.resume();
  EXPECT_EQ(select_phone_drive(drive->id()), RC_OK);
  EXPECT_THAT(take_steps(), ElementsAre("QUERYING_SERVER"));
  // The whole card is compared, so the absence of chksrv from this list shows that a successful
  // selection removes the marker. The header's length is given as 10 because its fourth character
  // is a NUL, at which a plain literal would end.
  EXPECT_FILES(
      read_files(card),
      merged(blank_card({}, {1, 2, 5, 0}),
             below("cities/diskcache", {{"CachedatHeader.cdt", std::string("HDR\0header", 10)},
                                        {"F/1/FFFFFFF1.cdt", ContentServer::kTree}})));

  // The three queries must carry this same run; only what stands before and after it differs.
  const std::string versions =
      "17040001000000"
      "18040002000000"
      "1A040005000000"
      "48040001000000"
      "49040003000000"
      "4A040011000000";
  // Each row holds the name under which the server files a request, the first label of the host
  // that must receive it, and the complete query. Name and label can differ: the version request
  // goes to a host that begins with query.version.
  const std::array<std::string, 3> requests[] = {
      {"version", "query", "0102000400" + versions + "000000"},
      {"header", "header",
       "0102000000" + versions +
           "16040000000000"
           "192000FFFFFFFFFFFFFFFFFFF9FFFF" +
           std::string(40, '0') + "000000"},
      {"tree", "tree",
       "0102000700" + versions +
           "630100FF"
           "40040001000000"
           "03040064000000"
           "000000"}};
  for (const auto& [name, label, query] : requests) {
    EXPECT_EQ(server.requests(name).at(0).host, label + ".version." + to_string(server.root()));
    EXPECT_EQ(server.requests(name).at(0).query, query);
  }
}

TEST_F(Updates, AFailedVersionCheckIsNotHiddenByAHeaderThatCouldBeFetched) {
  // Without its header the card needs a new one, and the server could deliver it. That success
  // must not replace the failure of the version request in the result.
  fs::remove(card / "cities/diskcache/CachedatHeader.cdt");
  server.fail("version", Fault::Cut);
  EXPECT_EQ(select_card(), RC_SERVER_FAILED);
  EXPECT_EQ(update_maps_version(), RC_SERVER_FAILED);
  server.resume();
  server.set_version({255, 255, 1, 0});
  EXPECT_EQ(update_maps_version(), RC_SERVER_FAILED);
}

TEST_F(Updates, TheCategoryTreeLandsOnACardThatHasNoTileFolders) {
  const fs::path tree = card / "cities/diskcache/F/1/FFFFFFF1.cdt";
  // The card holds nothing but its quota and config files, so the folders F and F/1 have to be
  // made before the tree can be stored.
  replace_card({{"qf", quota_file()}, {"cities/diskcache/config.cfg", config_file(kMapVersion)}});
  EXPECT_EQ(select_card(), RC_OK);
  EXPECT_EQ(read_file(tree), ContentServer::kTree);

  // Deleting all maps has to bring the tree back too, even when its folders have gone.
  fs::remove_all(card / "cities/diskcache/F");
  EXPECT_EQ(delete_all_maps(), RC_OK);
  EXPECT_EQ(read_file(tree), ContentServer::kTree);
}

TEST_F(Updates, ACardWithoutAMapVersionIsGivenTheServers) {
  replace_card(merged(blank_card({}, {255, 255, 255, 255}), files_of(kCoast)));
  EXPECT_EQ(select_card(), RC_OK);
  EXPECT_EQ(recorded_version(), kMapVersion);
  EXPECT_THAT(server.requests("version").at(0).query, testing::StartsWith("0102000400"
                                                                          "1A04000D000000"
                                                                          "48"));
  EXPECT_EQ(regions(), Ids{kCoast});
}

TEST_F(Updates, ANewerMapVersionIsReportedAndOnlyAnUpdateEmptiesTheCard) {
  write_files(card, merged(files_of(kBaltia), kOldEnglish));
  const Files before = read_files(card);
  server.set_version({0, 2, 0, 0}, {{0, 1, 20, 1}, {0, 1, 19, 0}, {0, 2, 30, 0}});
  EXPECT_EQ(select_card(), RC_MAP_UPDATE_AVAILABLE);
  // Reporting an update must not touch a single file; the card is emptied only by the explicit
  // call below.
  EXPECT_FILES(read_files(card), before);
  EXPECT_EQ(server.requests("features").at(0).query,
            "0102000400"
            "18040001000000"
            "1A040012000000"
            "48040001000000"
            "49040003000000"
            "4A040011000000"
            "03040040000000"
            "000000");

  ASSERT_EQ(update_maps_version(), RC_OK);
  EXPECT_FILES(card_content(), {});
  EXPECT_EQ(recorded_version(), (Version{0, 1, 20, 1}));
  EXPECT_EQ(drive->server_map_version(), L"0.1.20.1");
  // Tiles lie in two levels of folders named by hex digits. The first pair, 0/0, and the last,
  // F/F, stand for the whole grid, which must exist again after the card was emptied.
  EXPECT_TRUE(fs::is_directory(card / "cities/diskcache/0/0") &&
              fs::is_directory(card / "cities/diskcache/F/F"));
  EXPECT_EQ(read_file(card / "cities/diskcache/F/1/FFFFFFF1.cdt"), ContentServer::kTree);

  ASSERT_EQ(download({kEnglish}), RC_OK);
  // After the update the voice is stored below cities/diskcache/voices, no longer below cities as
  // the 1.0 voice was.
  EXPECT_FILES(card_content(), below("cities/diskcache/voices", voice_files("english", "2.0")));
}

TEST_F(Updates, AnOlderClientKeepsItsVoicesThroughAMapUpdate) {
  replace_card(merged(blank_card({{"client_version", "1.2.0.0"}}, {1, 0, 5, 0}),
                      {{"cities/english/config.xml", ""}}));
  server.set_version({1, 0, 6, 0});
  EXPECT_EQ(select_card(), RC_MAP_UPDATE_AVAILABLE);
  EXPECT_EQ(update_maps_version(), RC_OK);
  EXPECT_EQ(voices().size(), 1u);
  EXPECT_TRUE(server.requests("tree").empty());
}

TEST(VersionMapping, ReplacesTheServersVersionAndMustParse) {
  IN_FRESH_PROCESS();
  // The ini file is written before the first library call. It maps 0.1.19 to 0.1.x, which cannot
  // be parsed as a version, so only a server that offers 0.1.19 runs into it: the first selection
  // passes and the later calls end in RC_FAILED.
  write_file("hvapi.ini", "MapMapVersion=0.1.19->0.1.x");
  write_files("card", blank_card());
  ContentServer server;
  server.set_version(kMapVersion);
  set_server_root(server.root());
  const PhoneDrive* drive = KWCreatePhoneDrive(L"http://", L"card");
  EXPECT_EQ(select_phone_drive(drive->id()), RC_OK);
  server.set_version({0, 1, 19, 0});
  EXPECT_EQ(select_phone_drive(drive->id()), RC_FAILED);
  EXPECT_EQ(update_maps_version(), RC_FAILED);
  finalize();
}

TEST_F(Updates, SelectingMovesACardOfTheOlderLayoutWhereverItsQuotaFileLies) {
  const Files moved =
      merged(merged(files_of(kBaltia), below("cities", voice_files("english", "2.0"))),
             {{"qf", quota_file()},
              {"cities/old.ttf", "old font"},
              {"cities/diskcache/qf", quota_file()},
              {"cities/diskcache/config.cfg", config_file(kMapVersion)},
              {"cities/diskcache/CachedatHeader.cdt", "old header"}});
  // The first place is where private_card() already keeps the file, so that rename changes
  // nothing. From each place the card must end up the same, with one quota file at the root and
  // another in cities/diskcache.
  for (const char* place : {"private/20001f63/diskcache/qf", "private/20001f63/qf", "qf"}) {
    replace_card(private_card());
    fs::rename(card / "private/20001f63/diskcache/qf", card / place);
    EXPECT_EQ(select_card(), RC_OK) << place;
    EXPECT_FILES(read_files(card), moved);
    EXPECT_EQ(regions(), (Ids{kBaltia, kCoast}));
    EXPECT_EQ(voices().size(), 1u);
  }
}

TEST_F(Updates, TheOldestClientAndACardThatHasCitiesAreNotMoved) {
  // Either change alone is enough to prevent the move. The first replaces the quota file by the
  // short form of a number, a semicolon and a path; the second merely puts one file into cities.
  const Files changes[] = {{{"private/20001f63/diskcache/qf", "100;private\\20001f63\\diskcache"}},
                           {{"cities/taken", "x"}}};
  for (const Files& change : changes) {
    replace_card(merged(private_card(), change));
    EXPECT_EQ(select_card(), RC_OK);
    EXPECT_FILES(read_files(card), merged(private_card(), change));
  }
}

TEST_F(Updates, VoicesAreReplacedWholeAndThoseThatAreNotOfferedStay) {
  // The server offers no such voice, so the update has to pass it over. The final selection
  // returns RC_OK, so a voice without an offer is not reported as outdated.
  const Files unknown = voice_files("cities/klingon", "1.0");
  write_files(card, merged(kOldEnglish, unknown));
  EXPECT_EQ(select_card(), RC_VOICE_UPDATE_AVAILABLE);
  ASSERT_EQ(update_voices_version(), RC_OK);
  EXPECT_FILES(card_content(), merged(unknown, below("cities", voice_files("english", "2.0"))));
  EXPECT_EQ(select_phone_drive(drive->id()), RC_OK);
}

TEST_F(Updates, AVoiceStaysUntilAllOfItsReplacementIsFetchedAndSound) {
  // Storing without compression keeps the word readable inside the archive, so one changed letter
  // damages the content while the checksum in the archive still belongs to the old one.
  std::string damaged = zip_of({{"english/guide.txt", "fragile"}}, Compression::Store);
  damaged[damaged.find("fragile")] = 'F';
  // The German record becomes a second archive for the English voice. The replacement is complete
  // only when english.zip and guide.zip have both arrived and unpacked.
  server.edit_record(
      "gridhavenvoicepkg30", kGerman,
      merged(server.offer("Guide", "guide.zip", damaged), {{"voiceid", "english_f"}}));
  write_files(card, kOldEnglish);
  EXPECT_EQ(select_card(), RC_VOICE_UPDATE_AVAILABLE);

  EXPECT_EQ(update_voices_version(), RC_UNZIP_FAILED);
  server.fail("guide.zip", Fault::Cut);
  EXPECT_EQ(update_voices_version(), RC_SERVER_FAILED);
  // The stall keeps the request open, so the cancellation arrives while the transfer is still
  // waiting for data.
  server.fail("english.zip", Fault::Stall);
  server.when_asked("english.zip", cancel_operation);
  EXPECT_EQ(update_voices_version(), RC_CANCELLED);
  EXPECT_FILES(card_content(), kOldEnglish);
}

TEST_F(Updates, AVoiceIsNotGivenUpForAnArchiveThatHoldsNone) {
  server.edit_record("gridhavenvoicepkg30", kEnglish,
                     server.offer("Voice", "english.zip", zip_of({{"readme.txt", ""}})));
  write_files(card, kOldEnglish);
  EXPECT_EQ(select_card(), RC_VOICE_UPDATE_AVAILABLE);
  EXPECT_EQ(update_voices_version(), RC_SERVER_FAILED);
  // The archive unpacks without error, so its readme.txt stays on the card. Since no voice came
  // with it, the call fails and the old voice is kept.
  EXPECT_FILES(card_content(), merged(kOldEnglish, {{"cities/readme.txt", ""}}));
}

TEST_F(Updates, AVoiceRecordWithoutAVersionOffersNoUpdate) {
  server.edit_record("gridhavenvoicepkg30", kEnglish, {{"Ver", "latest"}});
  write_files(card, kOldEnglish);
  EXPECT_EQ(select_card(), RC_OK);
}

TEST_F(Updates, SelectingReplacesASpeedCameraFileOnceItsSuccessorHasCome) {
  const fs::path folder = card / "cities/diskcache/safetyspots";
  const Files before = {{"1.0.0.0.Cams.bin", "old"},
                        {"2.0.0.0.lights.bin", "current"},
                        {"read.me.first.please.txt", ""}};
  write_files(folder, before);
  server.set_package("drivesafe",
                     {{1, 0, u"Cams", server.offer("", "1.1.0.0.cams.bin", "new")},
                      {2, 0, u"Lights", server.offer("", "2.0.0.0.lights.bin", "same version")}});
  server.fail("1.1.0.0.cams.bin", Fault::Corrupt);
  // A corrupt camera file does not make the selection fail; the old file simply stays until a
  // later selection gets a sound one.
  EXPECT_EQ(select_card(), RC_OK);
  EXPECT_FILES(read_files(folder), before);

  server.resume();
  EXPECT_EQ(select_phone_drive(drive->id()), RC_OK);
  EXPECT_FILES(read_files(folder), {{"1.1.0.0.cams.bin", "new"},
                                    {"2.0.0.0.lights.bin", "current"},
                                    {"read.me.first.please.txt", ""}});
}

}  // namespace
}  // namespace Halvane
