#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;

using CardContent = ServerTest;

Files tiles_on_card(unsigned region) {
  return below("cities/diskcache", tiles_of(region));
}

TEST_F(CardContent, OnlyCompleteRegionsAreListedAndStrayTilesAreNoticed) {
  write_files(card, files_of(kCoast));
  ASSERT_EQ(select_card(), RC_OK);
  Ids ids;
  bool has_ota_tiles = true;
  EXPECT_EQ(GetRegionList(ids, has_ota_tiles), RC_OK);
  EXPECT_EQ(ids, Ids{kCoast});
  EXPECT_FALSE(has_ota_tiles);

  write_file(card / "cities/diskcache/0/0/00000001.cdt", "over the air");
  ASSERT_EQ(download({kCoast}), RC_OK);
  EXPECT_EQ(GetRegionList(ids, has_ota_tiles), RC_OK);
  EXPECT_EQ(ids, (Ids{kCoast, kCoast}));
  EXPECT_TRUE(has_ota_tiles);
}

TEST_F(CardContent, DeletingARegionKeepsTilesItsNeighbourNeeds) {
  write_files(card, tiles_on_card(kAlpenland));
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(regions(), Ids{kAlpenland});
  // The neighbour arrives behind the library's back, after the listing.
  write_files(card, tiles_on_card(kBaltia));

  EXPECT_EQ(DeleteRegion(999), RC_FAILED);
  ASSERT_EQ(DeleteRegion(kAlpenland), RC_OK);
  EXPECT_FILES(card_content(), tiles_on_card(kBaltia));
  EXPECT_EQ(regions(), (Ids{kBaltia, kCoast}));
  std::vector<std::pair<std::int64_t, int>> progress;
  for (const Message& message : take_messages())
    progress.emplace_back(progress_of(message)->bytes1, progress_of(message)->percent1);
  EXPECT_EQ(progress,
            (decltype(progress){{152'000, 0}, {150'000, 98}, {152'000, 100}, {152'000, 100}}));
}

TEST_F(CardContent, OfTwoFilesOfOneTileTheOneListedLastIsDeletedWhateverTheirCase) {
  write_files(card, tiles_on_card(kAlpenland));
  const Files earlier = below("cities/diskcache", {{"0/0/a0000002.CDT", "listed first"}});
  write_files(card, earlier);
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(regions(), Ids{kAlpenland});
  ASSERT_EQ(DeleteRegion(kAlpenland), RC_OK);
  EXPECT_FILES(card_content(), earlier);
}

TEST_F(CardContent, ADeletedRegionProtectsNothingUntilItIsDownloadedAgain) {
  write_files(card, tiles_on_card(kBaltia));
  ASSERT_EQ(select_card(), RC_OK);
  ASSERT_EQ(DeleteRegion(kCoast), RC_OK);
  ASSERT_EQ(update_maps_version(), RC_OK);
  EXPECT_EQ(regions(), Ids{kBaltia});
  ASSERT_EQ(DeleteRegion(kBaltia), RC_OK);
  EXPECT_FILES(card_content(), {});

  ASSERT_EQ(download({kBaltia, kCoast}), RC_OK);
  EXPECT_EQ(regions(), (Ids{kBaltia, kCoast}));
  ASSERT_EQ(DeleteRegion(kBaltia), RC_OK);
  EXPECT_FILES(card_content(), tiles_on_card(kCoast));
}

TEST_F(CardContent, DeletingAllMapsKeepsVoicesAndFontsAndFetchesTheHeaderAgain) {
  ASSERT_EQ(select_card(), RC_OK);
  ASSERT_EQ(download({kAlpenland, kEnglish}), RC_OK);
  write_file(card / "cities/diskcache/safetyspots/1.0.0.0.cams.bin", "cams");
  ASSERT_EQ(delete_all_maps(), RC_OK);
  EXPECT_FILES(card_content(),
               below("cities", merged(voice_files("english", "2.0"),
                                      {{"alpen.ttf", "alpen font"}, {"index.TTF", "index font"}})));
  EXPECT_TRUE(fs::is_directory(card / "cities/diskcache/A/0"));
  EXPECT_EQ(read_file(card / "cities/diskcache/CachedatHeader.cdt"),
            std::string("HDR\0header", 10));
  EXPECT_EQ(regions(), Ids{});

  server.fail("header", Fault::NotFound);
  EXPECT_EQ(delete_all_maps(), RC_OK);
  EXPECT_EQ(delete_all_maps(), RC_OK);
  ASSERT_EQ(download({kAlpenland}), RC_OK);
  EXPECT_EQ(server.requests("index.zip").size(), 2u);
}

TEST_F(CardContent, VoicesAreDeletedByTheirPathNotTheirName) {
  const Files others = {{"cities/a/myskin_x.lua", "id=a\naudio_files_version=1"},
                        {"cities/b/skin_x.lua", "audio_files_version=1"},
                        {"cities/c/skin_x.lua", "id=c\naudio_files_version=new"}};
  write_files(card, merged(others, below("cities", merged(voice_files("nameless1", "1.0"),
                                                          voice_files("nameless2", "1.0")))));
  ASSERT_EQ(select_card(), RC_OK);
  for (const std::size_t index : {1, 0}) {
    write_files(card / "cities",
                merged(voice_files("nameless1", "1.0"), voice_files("nameless2", "1.0")));
    ASSERT_EQ(download({kCoast}), RC_OK);
    const auto listed = voices();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(DeleteVoice(listed[index]), RC_OK);
    EXPECT_EQ(DeleteVoice(listed[index]), RC_OK);
    EXPECT_THAT(voices(), ElementsAre(testing::Field(&VoiceItem::path, listed[1 - index].path)));
  }
  EXPECT_NE(DeleteVoice({}), RC_OK);
  EXPECT_EQ(delete_all_voices(), RC_OK);
  EXPECT_FILES(card_content(), merged(others, files_of(kCoast)));
}

TEST_F(CardContent, OnlyAVoiceOfTheSelectedCardIsDeleted) {
  write_files(card, merged(files_of(kCoast), below("cities", voice_files("english", "2.0"))));
  write_files("elsewhere", voice_files("english", "2.0"));
  ASSERT_EQ(select_card(), RC_OK);
  const std::wstring path = voices().at(0).path;
  const Files before = read_files(".");
  for (const std::wstring& made_up : {std::wstring(), path + L"\\..", path + L"\\..\\diskcache",
                                      wide_path("elsewhere/english")}) {
    VoiceItem voice = voices().at(0);
    voice.path = made_up;
    EXPECT_EQ(DeleteVoice(voice), RC_FAILED) << to_string(made_up);
  }
  EXPECT_FILES(read_files("."), before);
}

TEST_F(CardContent, ACancelBeforeAListingOrADeleteEndsItAndIsThenCleared) {
  write_files(card, merged(files_of(kCoast), below("cities", voice_files("english", "2.0"))));
  ASSERT_EQ(select_card(), RC_OK);
  const VoiceItem voice = voices().at(0);
  const Files before = card_content();
  std::vector<unsigned> ids;
  std::vector<VoiceItem> listed;
  bool has_ota_tiles = false;
  const std::vector<std::pair<const char*, std::function<int()>>> operations = {
      {"GetRegionList", [&] { return GetRegionList(ids); }},
      {"GetRegionList with tiles", [&] { return GetRegionList(ids, has_ota_tiles); }},
      {"GetVoicesList", [&] { return GetVoicesList(listed); }},
      {"DeleteRegion", [&] { return DeleteRegion(kCoast); }},
      {"DeleteVoice", [&] { return DeleteVoice(voice); }},
  };
  for (const auto& [name, operation] : operations) {
    ASSERT_EQ(cancel_operation(), RC_OK);
    EXPECT_EQ(operation(), RC_CANCELLED) << name;
    EXPECT_FILES(card_content(), before);
    EXPECT_EQ(GetRegionList(ids), RC_OK) << name;
  }
  EXPECT_EQ(DeleteRegion(kCoast), RC_OK);
  EXPECT_EQ(DeleteVoice(voice), RC_OK);
  EXPECT_FILES(card_content(), {});
}

TEST_F(CardContent, ADeleteAfterACancelPostsNothingAndLeavesEvenTheLeftoversOfAKilledRun) {
  write_files(card, merged(files_of(kCoast), below("cities", voice_files("english", "2.0"))));
  ASSERT_EQ(select_card(), RC_OK);
  const VoiceItem voice = voices().at(0);
  write_files(card, {{".halvane-partial-folders", ".\n"}, {".halvane-partial-1-1", "half"}});
  const Files before = read_files(card);
  const std::vector<std::pair<const char*, std::function<int()>>> deletes = {
      {"DeleteRegion", [] { return DeleteRegion(kCoast); }},
      {"DeleteVoice", [&] { return DeleteVoice(voice); }},
  };
  for (const auto& [name, remove] : deletes) {
    ASSERT_EQ(cancel_operation(), RC_OK);
    EXPECT_EQ(remove(), RC_CANCELLED) << name;
    EXPECT_THAT(take_steps(), ElementsAre()) << name;
    EXPECT_FILES(read_files(card), before);
  }
}

TEST_F(CardContent, TheAvailableSpaceIsWhatTheQuotaLeaves) {
  replace_card({{"qf", quota_file({{"quota", "100"}})},
                {"cities/diskcache/config.cfg", config_file(kMapVersion)}});
  ASSERT_EQ(select_card(), RC_OK);
  // config.cfg, and the header and the category tree that the selection fetched.
  const std::uint64_t maps_bytes = 32 + 10 + 13;
  DriveSpace space = selected_drive_space();
  EXPECT_EQ(std::tie(space.result, space.maps_bytes, space.available_bytes),
            std::tuple(RC_OK, maps_bytes, 100 - maps_bytes));
  EXPECT_EQ(space.total_bytes, fs::space(card).capacity);
  EXPECT_EQ(read_file(card / "cities/diskcache/config.cfg"), config_file(kMapVersion, maps_bytes));

  write_files(card, files_of(kCoast));
  EXPECT_EQ(selected_drive_space_forced().available_bytes, 0u);
}

class SensorData : public ServerTest {
 protected:
  SensorData() {
    card = fs::absolute("MY CARD");
    write_files(card, blank_card());
    folder = card / "cities/diskcache/MapsImpr";
  }

  fs::path folder;
};

TEST_F(SensorData, AcceptedFilesAreDeletedAndRefusedOnesWaitAgain) {
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(UploadSensorData(drive), RC_FAILED);
  write_files(folder, {{"s1.db", "good"},
                       {"S2.DB", "good too"},
                       {"s3.db", "bad"},
                       {"t1.db", "taken"},
                       {"t3.db", "taken"},
                       {"s4.txt", "other"}});
  server.set_sensor_status([](const std::string& body) { return body == "bad" ? 404 : 200; });
  const auto seconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const auto started = seconds();
  EXPECT_EQ(UploadSensorData(drive), RC_OK);
  const auto ended = seconds();

  // Where its taken name was in use, the refused file was named by the phone's clock, which the
  // PC's stands in for, twelve hours behind.
  Files left = read_files(folder);
  const auto refused = std::ranges::find(left, std::string("bad"), &Files::value_type::second);
  ASSERT_NE(refused, left.end());
  const std::string name = refused->first;
  ASSERT_TRUE(name.starts_with('s') && name.ends_with(".db")) << name;
  const auto clock = std::stoll(name.substr(1, name.size() - 4)) / 1000;
  EXPECT_THAT(clock, testing::AllOf(testing::Ge(started - 43200), testing::Le(ended - 43200)));
  left.erase(refused);
  EXPECT_FILES(left, {{"t1.db", "taken"}, {"t3.db", "taken"}, {"s4.txt", "other"}});

  const auto requests = server.requests("sensor");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_THAT(requests[0].host, testing::StartsWith("sensor.localhost:"));
  EXPECT_EQ(requests[0].query,
            "0102000E00"
            "48040001000000"
            "48040003000000"
            "44040041707000"
            "450E00" +
                wire::hex("Gridhaven/3.0") +
                "00"
                "77010002"
                "70040001E1F505"
                "000000");
}

TEST_F(SensorData, ACancelDuringAnExchangeGivesTheFileBack) {
  const Files waiting = {{"s1.db", "one"}, {"s2.db", "two"}};
  write_files(folder, waiting);
  ASSERT_EQ(select_card(), RC_OK);
  server.when_asked("sensor", [&] {
    EXPECT_EQ(UploadSensorData(drive), RC_FAILED);
    CancelUploadSensorData(drive);
  });
  EXPECT_EQ(UploadSensorData(drive), RC_CANCELLED);
  EXPECT_FILES(read_files(folder), waiting);
  EXPECT_EQ(server.requests("sensor").size(), 1u);

  server.resume();
  SetUserAgent(std::string(100, 'u').c_str());
  EXPECT_EQ(UploadSensorData(drive), RC_OK);
  SetUserAgent("Gridhaven/3.0");
  EXPECT_FILES(read_files(folder), {});
  EXPECT_EQ(server.requests("sensor").back().headers["User-Agent"].size(), 100u);
  EXPECT_THAT(server.requests("sensor").back().query, testing::HasSubstr("41707000"
                                                                         "77010002"));
}

}  // namespace
}  // namespace Halvane
