#include <future>

#include "support/phone_test.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;

using Phones = PhoneTest;

TEST_F(Phones, ThoseAttachedAtTheStartAreAnnouncedWithTheirProperties) {
  IN_FRESH_PROCESS();
  server.set_package("mclients", {{1, 0, u"phone-a", {{"os", "320"}, {"mapsversion", "up"}}}});
  world.plug(phone);
  world.plug({.serial_number = L"SN2",
              .name = L"",
              .model = L"Phone-B",
              .device_class = 0x1000001,
              .generation = 40});
  ASSERT_EQ(initialize(INIT_PHONE_AND_MEMORY_CARD), RC_OK);
  std::vector<std::wstring> messages;
  for (const Message& message : take_messages()) messages.push_back(dump(message));
  EXPECT_THAT(messages,
              testing::IsSupersetOf({L"MSG_PHONE_FOUND Ada's phone", L"MSG_DRIVE_FOUND \\\\C:",
                                     L"MSG_DRIVE_FOUND \\\\E:", L"MSG_PHONE_FOUND "}));
  EXPECT_EQ(messages.back(), L"MSG_DRIVE_FOUND null");

  const PhoneDrive* memory = find_drive(L"\\\\C:");
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->device_type(), L"DEV");
  EXPECT_EQ(memory->connection_type(), CONNECTION_LINK_0);
  EXPECT_TRUE(memory->is_vexal_device());
  const Phone& smart = *memory->phone();
  EXPECT_EQ(smart.model_name() + smart.manufacturer() + smart.imsi() + smart.iccid(),
            L"Phone-AVexal26201");
  EXPECT_EQ(std::tuple(smart.device_type(), smart.device_generation(), smart.count_online_drives()),
            std::tuple(DEVICE_SMARTPHONE_2, 320u, 2));

  std::vector<Phone*> phones;
  get_phones(phones);
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(
      std::tuple(phones.front()->id(), phones.back()->id(), phones.front()->drives().front()->id()),
      std::tuple(1u, 2u, 1u));
  EXPECT_EQ(std::tuple(phones.back()->is_trl(), phones.back()->iccid(),
                       phones.back()->device_generation()),
            std::tuple(true, L"8941234567", 40u));
}

TEST_F(Phones, AFailedStartReleasesTandrel) {
  const std::pair<const char*, int> cases[] = {{"LynkDev_Initialize", RC_CONNECTIVITY_FAILED},
                                               {"LynkFile_Initialize", RC_CONNECTIVITY_FAILED},
                                               {"LYNAOpenDM", RC_FAILED},
                                               {"LYNAGetDevices", RC_FAILED},
                                               {"LYNARegisterDMNotifyIF", RC_FAILED}};
  world.plug(phone);
  for (const auto& [call, result] : cases) {
    world.fail(call, 0x80000001);
    EXPECT_EQ(initialize(INIT_MEMORY_CARD_ONLY), result) << call;
    EXPECT_FALSE(world.is_module_loaded()) << call;
    // Phones that were listed before the failure stay announced.
    EXPECT_EQ(find_drive(L"\\\\E:") != nullptr, call == std::string("LYNARegisterDMNotifyIF"))
        << call;
    finalize();
    world.on_call(call, nullptr);
  }
}

TEST_F(Phones, ArriveLeaveAndReturnByNotification) {
  ASSERT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_OK);
  take_messages();
  world.plug(phone);
  drive = await_drive(MSG_DRIVE_FOUND);
  ASSERT_EQ(drive->home_path(), L"\\\\E:");
  EXPECT_FALSE(find_drive(L"\\\\C:")->is_maps_drive());

  world.notify(phone.serial_number, 0x00030004);
  world.notify(phone.serial_number, 0x00020004);
  ASSERT_TRUE(eventually([&] { return !drive->phone()->is_online(); }));
  EXPECT_THAT(take_steps(), ElementsAre("DRIVE_LOST", "PHONE_LOST"));
  EXPECT_EQ(select_phone_drive(drive->id()), RC_INVALID_DRIVE);

  world.pull(phone.serial_number);
  phone.media = 0x06;
  cancel_operation();
  world.plug(phone);
  EXPECT_EQ(await_drive(MSG_DRIVE_FOUND), drive);
  EXPECT_EQ(PhoneDrive::CheckRC(RC_OK, drive), RC_OK);
  EXPECT_EQ(drive->connection_type(), CONNECTION_LINK_2);
  EXPECT_EQ(drive->phone()->drives().size(), 2u);
  EXPECT_EQ(select_phone_drive(drive->id()), RC_OK);
}

TEST_F(Phones, AnOlderCardIsMovedFilledAndEmptiedThroughTandrel) {
  replace_card(private_card());
  ASSERT_EQ(select_phone(), RC_OK);
  ASSERT_EQ(download({kAlpenland, kGerman}), RC_OK);
  const Files voices_and_font =
      below("cities", merged(merged(voice_files("english", "2.0"), voice_files("german", "2.0")),
                             {{"old.ttf", "old font"}}));
  EXPECT_FILES(card_content(),
               merged(merged(files_of(kAlpenland), files_of(kBaltia)), voices_and_font));
  EXPECT_EQ(regions(), (Ids{kAlpenland, kBaltia, kCoast}));
  EXPECT_EQ(download_virtual({kCoast}), RC_INVALID_DRIVE);

  EXPECT_EQ(DeleteRegion(kBaltia), RC_OK);
  EXPECT_EQ(delete_all_voices(), RC_OK);
  EXPECT_FILES(card_content(), merged(merged(files_of(kAlpenland), files_of(kCoast)),
                                      {{"cities/old.ttf", "old font"}}));
}

TEST_F(Phones, OneThatIsPulledEndsTheDownloadAsOffline) {
  ASSERT_EQ(select_phone(), RC_OK);
  server.fail("alpenland.zip", Fault::Stall);
  server.when_asked("alpenland.zip", [&] { world.pull(phone.serial_number); });
  EXPECT_EQ(download({kAlpenland}), RC_DRIVE_OFFLINE);
  EXPECT_EQ(selected_drive_space().result, RC_DRIVE_OFFLINE);
  EXPECT_EQ(drive->free_quota_bytes(), ~std::uint64_t{0});
  cancel_operation();
  EXPECT_EQ(PhoneDrive::CheckRC(RC_OK, drive), RC_CANCELLED);
  EXPECT_EQ(PhoneDrive::CheckRC(RC_DRIVE_OFFLINE, drive), RC_DRIVE_OFFLINE);
}

TEST_F(Phones, OneThatIsAnnouncedAgainDuringADownloadDoesNotDisturbIt) {
  ASSERT_EQ(select_phone(), RC_OK);
  server.when_asked("index.zip", [&] {
    world.notify(phone.serial_number, 0x00010004);
    await_drive(MSG_DRIVE_FOUND);
  });
  EXPECT_EQ(download({kAlpenland}), RC_OK);
  EXPECT_FILES(card_content(), files_of(kAlpenland));
  EXPECT_EQ(download({kAlpenland}), RC_OK);
  EXPECT_EQ(server.requests("index.zip").size(), 1u);
}

TEST_F(Phones, FinalizeWaitsForANotificationThatIsUnderWayAndDropsTheMessagesAboutPhones) {
  ASSERT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_OK);
  std::promise<void> release;
  world.on_call("LYNAFindBegin", [released = release.get_future().share()] {
    released.wait();
    return tandrel::kOk;
  });
  world.plug(phone);
  ASSERT_TRUE(eventually([&] { return world.calls("LYNAFindBegin") == 1; }));
  auto stopping = std::async(std::launch::async, finalize);
  EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(stopping.get(), RC_OK);
  EXPECT_EQ(find_drive(L"\\\\E:"), nullptr);
  EXPECT_THAT(take_types(), ElementsAre("MSG_DRIVE_FOUND"));
}

class Install : public PhoneTest {
 protected:
  Install() {
    const Attributes common = {{"file", server.set_file("maps.sis", "installer")},
                               {"content_size", "9"},
                               {"MD5", md5_of("installer")},
                               {"client_id", "trxmaps4.0"},
                               {"client_version", "1.4.2.0"},
                               {"build", "Build:4 10wk07 b55"},
                               {"title", "Maps 4"}};
    const auto installer = [&](std::uint32_t id, const char* client, const char* mandatory) {
      return Record{id, 0, u"Maps",
                    merged(common, {{"client", client}, {"mandatory_version", mandatory}})};
    };
    server.set_package("touchfw", {installer(1, "5.0", "NEW"), installer(2, "5.0", "1.2"),
                                   installer(3, "3.3", "1.2"), installer(4, "3.1", "1.2")});
  }

  void prepare() {
    ASSERT_EQ(select_phone(), RC_OK);
    ASSERT_EQ(get_mapsapp_catalog(L"TRX"), RC_OK);
    ASSERT_EQ(get_mapsapp_update_info(info), RC_OK);
  }

  MapsUpdateInfo info;
};

TEST_F(Install, TheOfferGoesByGenerationAndByTheDeviceList) {
  IN_FRESH_PROCESS();
  server.set_package("mclients", {{1, 0, u"Fresh", {{"os", "500"}, {"mapsversion", "cl"}}}});
  ASSERT_EQ(select_phone(), RC_OK);
  EXPECT_EQ(get_mapsapp_update_info(info), RC_FAILED);
  ASSERT_EQ(get_mapsapp_catalog(L"TRX"), RC_OK);
  ASSERT_EQ(get_mapsapp_catalog(L"TRX"), RC_OK);
  EXPECT_EQ(server.requests("touchfw").size(), 1u);

  const std::tuple<const wchar_t*, std::uint32_t, std::uint32_t> cases[] = {
      {L"Fresh", 500, 1}, {L"Other", 500, 2}, {L"Other", 499, 3},
      {L"Other", 325, 0}, {L"Other", 310, 4}, {L"Other", 309, 0}};
  for (const auto& [model, generation, record_id] : cases) {
    drive->phone()->set_model_name(model);
    drive->phone()->set_device_generation(generation);
    MapsUpdateInfo offer;
    EXPECT_EQ(get_mapsapp_update_info(offer), record_id == 0 ? RC_PHONE_NOT_INITIALIZED : RC_OK);
    EXPECT_EQ(offer.record_id, record_id) << generation;
  }
  drive->phone()->set_device_generation(500);
  for (const DeviceType type : {DEVICE_UNKNOWN, DEVICE_TRL}) {
    drive->phone()->set_device_type(type);
    EXPECT_EQ(get_mapsapp_update_info(info), RC_PHONE_NOT_INITIALIZED) << "no smartphone";
  }
}

TEST_F(Install, TheDriveNamesItsClientByTheQuotaFile) {
  const std::tuple<const char*, const char*, const wchar_t*> cases[] = {
      {"1.1.1.1", "maps", L"1.0"},        {"1.1.999.999", "maps", L"1.2"},
      {"1.3.0.0", "maps", L"3.0"},        {"2.0.0.0", "xtrlmaps", L"2.0"},
      {"1.2.0.5", "TrlMaps", L"2.0_TRL"}, {"", "maps", L"255.255"}};
  for (const auto& [version, client, label] : cases) {
    replace_card(blank_card({{"client_version", version}, {"client_id", client}}));
    ASSERT_EQ(select_card(), RC_OK);
    EXPECT_EQ(drive->client_version(), label) << version << " " << client;
  }
}

TEST_F(Install, DownloadsInstallsAndRecordsTheNewVersion) {
  prepare();
  EXPECT_EQ(
      info.title + L" " + info.client_version.ToString() + L" " + info.mandatory_version.ToString(),
      L"Maps 4 1.4.2.0 wk 7/10 b55 1.2");
  world.script_install([](const fs::path& installer, tandrel::ILynkFileNotify& sink) {
    EXPECT_EQ(read_file(installer), "installer");
    sink.OnFSOperationState(tandrel::kInstallFunction, 50, 4, 9);
    sink.OnFSOperationState(1, 50, 4, 9);
    return sink.OnFSOperationState(tandrel::kInstallFunction, tandrel::kUserActionNeeded, 0, 0);
  });
  ASSERT_EQ(update_mapsapp(info), RC_OK);
  EXPECT_THAT(
      take_steps(),
      ElementsAre("DOWNLOAD PACKAGE_STARTED", "DOWNLOAD ITEM_STARTED", "DOWNLOAD ...",
                  "DOWNLOAD ITEM_FINISHED", "DOWNLOAD PACKAGE_FINISHED", "INSTALL PACKAGE_STARTED",
                  "INSTALL ITEM_STARTED", "INSTALL ...", "INSTALL_USER_ACTION_NEEDED",
                  "INSTALL ITEM_FINISHED", "INSTALL PACKAGE_FINISHED"));
  EXPECT_EQ(read_file(card / "qf"), quota_file({{"client_id", "trxmaps4.0"},
                                                {"client_version", "1.4.2.0"},
                                                {"build", "4 10wk07 b55"}}));
  MapsappVersionInfo installed;
  EXPECT_TRUE(drive->is_mapsapp_drive(installed));
  EXPECT_EQ(installed, info.client_version);
  EXPECT_EQ(read_files("tmp").size(), 2u) << "only the service's two events";
}

TEST_F(Install, ThePhonesAnswerBecomesTheResultAndLeavesTheQuotaFileAlone) {
  prepare();
  const std::pair<tandrel::Code, int> cases[] = {
      {0x100, 21},      {0x101, 101},     {0x80600003, 112}, {0x80400009, 114},
      {0x80200006, 15}, {0x80100020, 17}, {0x80000001, 1}};
  for (const auto& [code, result] : cases) {
    world.fail("LYNAInstallApplication", code);
    EXPECT_EQ(update_mapsapp(info), result);
    EXPECT_EQ(take_steps().back(), "INSTALL PACKAGE_FINISHED result=" + std::to_string(result));
  }
  EXPECT_EQ(world.calls("LYNACancel"), 1);
  EXPECT_EQ(read_file(card / "qf"), quota_file());

  const std::size_t fetched = server.requests("maps.sis").size();
  fs::remove_all("tmp");
  write_file("tmp", "where the working folder would go");
  EXPECT_EQ(update_mapsapp(info), RC_CREATE_FAILED);
  EXPECT_EQ(server.requests("maps.sis").size(), fetched);

  EXPECT_EQ(update_qf(info), RC_OK);
  EXPECT_EQ(drive->client_id(), L"trxmaps4.0");
  info.record_id = 99;
  EXPECT_EQ(update_mapsapp(info), RC_PHONE_NOT_INITIALIZED);
}

TEST_F(Install, AnOlderPhoneMustConfirmWithAFreshMarker) {
  phone.generation = 310;
  const fs::path marker = fs::absolute("phone/data/mapsinstalled");
  write_file(marker, "from an earlier install");
  prepare();
  EXPECT_EQ(update_mapsapp(info), RC_INSTALL_NOT_CONFIRMED);
  world.script_install([&](const fs::path&, tandrel::ILynkFileNotify&) {
    write_file(marker, "");
    return tandrel::kOk;
  });
  EXPECT_EQ(update_mapsapp(info), RC_OK);
  EXPECT_FALSE(fs::exists(marker));

  world.script_install([&](const fs::path&, tandrel::ILynkFileNotify&) {
    write_file(marker, "");
    cancel_operation();
    return tandrel::kOk;
  });
  EXPECT_EQ(update_mapsapp(info), RC_CANCELLED) << "a cancel wins over the marker";
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(Install, AnInstallerThatDiffersFromItsRecordNeverReachesThePhone) {
  server.edit_record("touchfw", 3, {{"MD5", ""}, {"content_size", "10"}});
  prepare();
  server.fail("maps.sis", Fault::Corrupt);
  EXPECT_EQ(update_mapsapp(info), RC_SERVER_FAILED);
  server.resume();
  info.record_id = 3;
  EXPECT_EQ(update_mapsapp(info), RC_SERVER_FAILED);
  EXPECT_EQ(world.calls("LYNAInstallApplication"), 0);
}

TEST_F(Install, TextsThatAreNoVersionsLeaveTheFieldsAndTheQuotaFileAsTheyWere) {
  server.edit_record(
      "touchfw", 2,
      {{"client_version", "four"}, {"mandatory_version", "any"}, {"content_size", "big"}});
  info.mandatory_version = VersionInfo(9, 9, 9, 9);
  info.content_size = 5;
  prepare();
  EXPECT_EQ(
      std::tuple(info.client_version.is_valid(), info.mandatory_version.major, info.content_size),
      std::tuple(false, 9u, 5u));
  EXPECT_EQ(update_qf(info), RC_FAILED);
  EXPECT_EQ(read_file(card / "qf"), quota_file());

  // Installed all the same, from a download of unknown size, which posts no progress.
  EXPECT_EQ(update_mapsapp(info), RC_FAILED);
  EXPECT_EQ(world.calls("LYNAInstallApplication"), 1);
  const std::vector<Message> messages = take_messages();
  EXPECT_EQ(messages.size(), 4u);
  for (const Message& message : messages) {
    EXPECT_EQ(message.Type(), MSG_INSTALL_PROGRESS);
    EXPECT_EQ(progress_of(message)->bytes1, 0);
  }
  EXPECT_EQ(read_file(card / "qf"), quota_file());

  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(update_mapsapp(info), RC_FAILED) << "a folder cannot install";
}

}  // namespace
}  // namespace Halvane
