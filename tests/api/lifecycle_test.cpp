#include "support/host_process.h"
#include "support/phone_test.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;

using Lifecycle = PhoneTest;

long count_of(const char* folder) {
  return std::distance(fs::directory_iterator(folder), {});
}

TEST_F(Lifecycle, WithoutTandrelInitializeSaysSoAndFoldersWorkAllTheSame) {
  fs::remove("tandrel.conf");
  EXPECT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_CONNECTIVITY_FAILED);
  EXPECT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_CONNECTIVITY_FAILED);
  for (const Message& message : take_messages()) EXPECT_NE(dump(message), L"MSG_DRIVE_FOUND null");
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(download({kBaltia}), RC_OK);

  finalize();
  world.install_tandrel();
  EXPECT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_OK);
}

TEST_F(Lifecycle, StartingAgainWorksAndLeavesNoThreadOrDescriptorBehind) {
  world.plug(phone);
  const auto one_run = [&] {
    EXPECT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_OK);
    EXPECT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_OK);
    EXPECT_EQ(select_phone_drive(find_drive(L"\\\\E:")->id()), RC_OK);
    EXPECT_EQ(finalize(), RC_OK);
  };
  one_run();
  const long threads = count_of("/proc/self/task");
  const long descriptors = count_of("/proc/self/fd");
  for (int i = 0; i < 3; ++i) one_run();
  EXPECT_TRUE(eventually([&] {
    return count_of("/proc/self/task") <= threads && count_of("/proc/self/fd") <= descriptors;
  }));
  EXPECT_EQ(world.calls("LynkDev_Initialize"), 4);
}

TEST_F(Lifecycle, EachOperationHasItsOwnAnswerWithoutASelectedDrive) {
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(select_phone_drive(drive->id() + 1), RC_INVALID_DRIVE);
  EXPECT_EQ(set_server_root(L""), RC_FAILED);

  std::vector<DownloadItem> items;
  std::vector<VoiceItem> voices;
  Ids ids;
  std::uint64_t size = 0;
  bool flag = false;
  MapsUpdateInfo info;
  EXPECT_THAT(
      (std::vector{get_catalog(items), get_download_size({}, size, size, items), download({}),
                   download({}, {}), download_purchased(1, PURCHASE_FIRST), download_virtual({}),
                   GetRegionList(ids), GetRegionList(ids, flag), GetVoicesList(voices),
                   DeleteRegion(1), DeleteVoice({}), delete_all_maps(), delete_all_voices(),
                   get_mapsapp_update_info(info), update_mapsapp(info), update_qf(info)}),
      testing::Each(RC_NO_DRIVE_SELECTED));
  EXPECT_THAT((std::vector{update_maps_version(), update_voices_version(),
                           selected_drive_space().result, selected_drive_space_forced().result,
                           UploadSensorData(nullptr), KWLoadMap(nullptr, L"", L"", L"")}),
              testing::Each(RC_INVALID_DRIVE));
}

TEST_F(Lifecycle, ADriveWithoutMapSettingsIsLeftAlone) {
  replace_card({{"holiday.jpg", "photo"}});
  ASSERT_EQ(select_card(), RC_OK);
  std::vector<DownloadItem> items;
  EXPECT_THAT((std::vector{get_catalog(items), download({kBaltia}), delete_all_maps(),
                           update_maps_version()}),
              testing::Each(RC_OK));
  EXPECT_EQ(UploadSensorData(drive), RC_INVALID_DRIVE);
  EXPECT_EQ(drive->client_version() + drive->diskcache_path(), L"");
  const DriveSpace space = selected_drive_space();
  EXPECT_EQ(space.maps_bytes + space.available_bytes, space.total_bytes);

  EXPECT_THAT(take_steps(), ElementsAre());
  EXPECT_TRUE(server.requests("version").empty());
  EXPECT_EQ(read_files(card), (Files{{"holiday.jpg", "photo"}}));
}

TEST_F(Lifecycle, AHostMayExitWithoutFinalize) {
  fs::remove("tandrel.conf");
  EXPECT_TRUE(run("'" TEST_HOST "' leave " + to_string(server.root())));
}

TEST_F(Lifecycle, UnloadingEndsTheThreadsAndDoesNotOpenTheLogAgain) {
  fs::remove("tandrel.conf");
  write_file("hvapi.ini", "tracelevel=4\nlogfile=a.log\n");
  const std::string command =
      "'" UNLOADING_HOST "' '" HALVANE_LIBRARY "' " + to_string(server.root());
  EXPECT_TRUE(run(command));
  EXPECT_TRUE(run(command + " finalize"));
  const std::string log = read_file("a.log");
  EXPECT_THAT(log, testing::HasSubstr(">> enter Halvane::initialize"));
  EXPECT_THAT(log, testing::EndsWith("finalize HVAPI finished\n"));
}

TEST(AlreadyRunning, ProcessesCountEachOtherAndAKilledOneLeavesNothingStale) {
  HostProcess first({"count"});
  ASSERT_EQ(first.read_line(), "1");
  {
    const HVAPIAlreadyRunning second;
    EXPECT_EQ(second.GetInstanceNumber(), 2);
    EXPECT_TRUE(second.AlreadyRunning());
    EXPECT_EQ(HVAPIAlreadyRunning().GetInstanceNumber(), 3);
  }
  EXPECT_EQ(HVAPIAlreadyRunning().GetInstanceNumber(), 2);
  first.kill();
  EXPECT_TRUE(HVAPIAlreadyRunning().FirstInstance());
}

// It looks at every process of the machine, so CTest runs nothing beside it.
TEST(Alone, AHostThatDoesNotCountItselfIsFoundBehindOneThatOnlyHasAKnownName) {
  const HVAPIAlreadyRunning instance;
  if (instance.AlreadyRunning()) GTEST_SKIP() << "another process has the library loaded";
  fs::copy_file("/bin/sh", "kilnware");
  HostProcess known({"-c", "echo ready; kill -STOP $$"}, fs::absolute("kilnware"));
  ASSERT_EQ(known.read_line(), "ready");
  EXPECT_FALSE(instance.AlreadyRunning());

  HostProcess older({"idle"});
  older.read_line();
  EXPECT_TRUE(instance.AlreadyRunning());
}

}  // namespace
}  // namespace Halvane
