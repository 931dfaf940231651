/*
 * Exercises the library on real file systems, held on loop devices that the tests mount, unmount,
 * pull out or let fail. The fixture prepares an unmounted card in each format; start() then sets
 * the library watching, and insert_and_select() mounts the card, waits for its announcement and
 * selects it. From there the tests download, interrupt and repeat, and check that files are whole,
 * that the folder below a missing card stays empty, and that a returning card can be used again.
 * Helper threads cause events in the middle of an operation, so the order of waiting, resuming and
 * joining matters.
 */
#include <atomic>
#include <thread>

#include "support/harness.h"
#include "support/host_process.h"
#include "support/loop_card.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;
using Format = LoopCard::Format;

// Runs each TEST_P once per file system format. The card starts out unmounted, so a test that
// needs it must mount it itself, either through insert_and_select() or directly.
class Volumes : public ServerTest, public testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    // The namespace must be private before anything is mounted, so that the mounts stay invisible
    // to the rest of the machine. Where that is not permitted, the skip in SetUp keeps the test
    // body from running.
    if (const std::string obstacle = enter_private_mount_namespace(); !obstacle.empty())
      GTEST_SKIP() << obstacle;
    fs::remove_all(card);
    // The blank in the name is part of the test: the kernel's mount tables write a space as \040,
    // so this path does not appear there literally. Shell commands on it need quotes.
    card = fs::absolute("MY CARD");
    loop.emplace(card, GetParam(), label());
    loop->write_while_away(blank_card());
  }

  /// FAT takes labels in ASCII only, and keeps them in capitals.
  std::string label() const { return GetParam() == Format::Fat32 ? "ADAS KARTE" : "Adas Kärte"; }

  // The tests expect RC_CONNECTIVITY_FAILED here and carry on, since volumes are announced all the
  // same. A failed ASSERT leaves only this helper, not the calling test.
  void start() { ASSERT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_CONNECTIVITY_FAILED); }

  // Needs start() beforehand, because it waits for the announcement of the mounted card. If none
  // comes, the null drive is turned into RC_INVALID_DRIVE, so the caller sees a wrong result
  // instead of a crash.
  int insert_and_select(bool read_only = false) {
    loop->mount(read_only);
    drive = await_drive(MSG_DRIVE_FOUND);
    return drive == nullptr ? RC_INVALID_DRIVE : select_phone_drive(drive->id());
  }

  /// Serves `tiles` as the region kCoast.
  void serve_coast(const Files& tiles) {
    server.edit_record("map5", 4,
                       server.offer("Region", "coast.zip", zip_of(tiles, Compression::Store)));
  }

  /// Every file on the card, without the one under which fusefat lists a FAT card's label.
  Files card_files() const {
    Files files = read_files(card);
    // Erasing a name that is not in the map does nothing, so the call suits the other formats as
    // well.
    files.erase(loop->listed_label());
    return files;
  }
  Files card_content() const { return content_of(card_files()); }

  /// The card holds these files and nothing that a download stages.
  void expect_whole(const Files& expected) const {
    EXPECT_FILES(card_content(), expected);
    // This walks card_files(), not card_content(), so that a staged file is found even if
    // content_of() leaves it out.
    for (const auto& [path, bytes] : card_files())
      EXPECT_FALSE(fs::path(path).filename().string().starts_with(".halvane-partial")) << path;
  }

  // Accepts any subset of the tiles: one that is missing is fine, but one that is torn or unknown
  // is not. Paths are relative to cities/diskcache here, whereas expect_whole() takes them from
  // the root of the card.
  void expect_only_whole(const Files& tiles) const {
    for (const auto& [path, bytes] : content_of(read_files(card / "cities/diskcache"))) {
      EXPECT_TRUE(tiles.contains(path) && tiles.at(path) == bytes) << path;
    }
  }

  // Optional because the card can be made only after the namespace has been entered, and because a
  // test may put a different medium in its place.
  std::optional<LoopCard> loop;
};

// The lambda gives the tests readable suffixes such as Ext4; without it they would be numbered.
INSTANTIATE_TEST_SUITE_P(Mounted, Volumes,
                         testing::Values(Format::Ext4, Format::ExFat, Format::Fat32),
                         [](const auto& format) {
                           return format.param == Format::Ext4    ? "Ext4"
                                  : format.param == Format::ExFat ? "ExFat"
                                                                  : "Fat32";
                         });

TEST_P(Volumes, ACardComesGoesAndReturnsAsTheSameObjectsWithItsNewSettings) {
  start();
  fs::create_directory("memory");
  // This tmpfs names a loop device as its source but lives in memory. It is mounted before the
  // card, so if it were announced, its phone would come first and the name check below would fail.
  ASSERT_TRUE(run("mount -t tmpfs /dev/loop0 memory"));
  loop->mount();
  Phone* phone = nullptr;
  await_message(MSG_PHONE_FOUND).GetPhone(phone);
  EXPECT_TRUE(run("umount memory"));
  ASSERT_EQ(phone->friendly_name(), to_wstring(label()));
  drive = await_drive(MSG_DRIVE_FOUND);
  EXPECT_EQ(std::tuple(drive->home_path(), drive->connection_type(), drive->is_vexal_device()),
            std::tuple(wide_path(card), CONNECTION_MASS_STORAGE, false));
  ASSERT_EQ(select_phone_drive(drive->id()), RC_OK);
  ASSERT_EQ(download({kAlpenland}), RC_OK);
  EXPECT_FILES(card_content(), files_of(kAlpenland));

  // Drops the messages so far, so that take_steps() below sees only those of the loss.
  take_messages();
  loop->unmount();
  ASSERT_TRUE(eventually([&] { return !phone->is_online(); }));
  EXPECT_THAT(take_steps(), ElementsAre("DRIVE_LOST", "PHONE_LOST"));
  // An offline drive reports the largest 64-bit number as its total space, not zero.
  EXPECT_EQ(drive->total_space_bytes(), ~std::uint64_t{0});
  EXPECT_EQ(delete_all_maps(), RC_DRIVE_OFFLINE);

  const PhoneDrive* const first = drive;
  loop->write_while_away({{"cities/diskcache/config.cfg", config_file({0, 1, 19, 0})}});
  // The card comes back read-only, so selecting it is refused, yet it must be the very same drive
  // object, and the phone must not list it twice.
  EXPECT_EQ(insert_and_select(true), RC_WRITE_PROTECTED);
  EXPECT_EQ(drive, first);
  EXPECT_THAT(phone->drives(), ElementsAre(drive));

  loop->unmount();
  EXPECT_EQ(insert_and_select(), RC_OK);
  EXPECT_EQ(selected_drive_space().result, RC_OK);
  // Only the first 16 bytes are compared. The size of the disk cache is stored after byte 20 and
  // may differ, while the version written during the absence must be kept.
  EXPECT_EQ(read_file(card / "cities/diskcache/config.cfg").substr(0, 16),
            config_file({0, 1, 19, 0}).substr(0, 16));
}

TEST_P(Volumes, OnlyUsbVolumesAreAnnouncedAtTheStartAndTheVendorIsKnown) {
  LoopCard other("other", GetParam(), label());
  LoopCard internal("internal", GetParam(), "internal");
  // All three volumes are mounted before start(), and internal never poses as a USB disk. Two
  // pairs of messages below therefore mean that it was passed over.
  for (LoopCard* volume : {&*loop, &other, &internal}) volume->mount();
  // The vendor field of a disk is padded with blanks to eight characters, so the name must be
  // recognised with its padding. A mere beginning of it, as on the other disk, must not count.
  loop->pose_as_usb_disk("VEXAL   ");
  other.pose_as_usb_disk("Vexa");
  start();
  EXPECT_THAT(take_steps(),
              ElementsAre("PHONE_FOUND", "DRIVE_FOUND", "PHONE_FOUND", "DRIVE_FOUND"));
  drive = find_drive(wide_path(card));
  const PhoneDrive* second = find_drive(wide_path("other"));
  ASSERT_TRUE(drive && second);
  EXPECT_TRUE(drive->is_vexal_device());
  EXPECT_FALSE(second->is_vexal_device());
  // Both volumes carry the same label and end up as two drives of one phone. That is why losing
  // one of them below brings no PHONE_LOST.
  EXPECT_EQ(drive->phone(), second->phone());

  other.unmount();
  EXPECT_EQ(await_drive(MSG_DRIVE_LOST), second);
  // The loss is posted before the drive is marked offline.
  EXPECT_TRUE(eventually([&] { return !second->is_online(); }));
  EXPECT_THAT(take_steps(), ElementsAre());
}

TEST_P(Volumes, ACardThatIsPutBackWhileAnotherSettlesEndsUpOnline) {
  LoopCard other("other", GetParam(), "other");
  start();
  ASSERT_EQ(insert_and_select(), RC_OK);
  // The other volume has only just been mounted when the card leaves and returns. The loss and the
  // return must still be reported in that order for the same object, and the download proves that
  // the card is usable.
  other.mount();
  loop->unmount();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  loop->mount();
  EXPECT_EQ(await_drive(MSG_DRIVE_LOST), drive);
  EXPECT_EQ(await_drive(MSG_DRIVE_FOUND), drive);
  EXPECT_EQ(download({kCoast}), RC_OK);
}

TEST_P(Volumes, KilnwareNeitherEmptiesAMountedCardNorFillsTheFolderBelowIt) {
  loop->mount();
  drive = KWCreatePhoneDrive(L"http://", wide_path(card));
  ASSERT_EQ(drive->phone()->friendly_name(), to_wstring(label()));
  fs::create_directories("target/again");
  // The card is now visible inside target, so emptying target for a virtual drive would delete the
  // card's files. The call has to refuse, and the card must still hold exactly its first files.
  ASSERT_TRUE(run("mount --bind 'MY CARD' target/again"));
  EXPECT_EQ(KWCreateVirtualPhoneDrive(drive, L"target"), nullptr);
  EXPECT_TRUE(run("umount target/again"));
  EXPECT_FILES(card_files(), blank_card());

  loop->unmount();
  // With the card gone, its path is an ordinary folder on the host. Loading a map must fail
  // without writing there.
  EXPECT_NE(KWLoadMap(drive, L"Baltia", L"", L""), RC_OK);
  EXPECT_TRUE(fs::is_empty(card));
}

TEST_P(Volumes, AFullCardKeepsItsFilesAndTakesTheRestOnceThereIsRoom) {
  if (GetParam() == Format::Fat32)
    GTEST_SKIP() << "fusefat tells of no space at all, so the card cannot be filled to a measure";
  const std::string tile = "B/0/B0000002.cdt";
  // About 1.5 MB will be left free below: the tile of 100,000 bytes fits, the one of 3,000,000
  // does not. The larger one already exists as "old", so a failed replacement must leave that
  // content in place.
  const Files tiles = {{"B/0/B0000001.cdt", noise(100'000, 1)}, {tile, noise(3'000'000, 2)}};
  serve_coast(tiles);
  start();
  ASSERT_EQ(insert_and_select(), RC_OK);
  write_file(card / "cities/diskcache" / tile, "old");
  write_file(card / "photo", std::string(fs::space(card).available - 1'500'000, 'p'));

  EXPECT_EQ(download({kCoast}), RC_COPY_FAILED);
  expect_only_whole(merged(tiles, {{tile, "old"}}));
  EXPECT_EQ(read_file(card / "cities/diskcache" / tile), "old");
  // Uses up the last free bytes. The command is bound to end with an error when the card is full,
  // so its result is ignored.
  run("cat /dev/zero >> '" + (card / "photo").string() + "' 2>/dev/null");
  // Asking for the space on a full card must not cost the config file: after the remount the
  // version still has to be readable.
  selected_drive_space();
  loop->unmount();

  ASSERT_EQ(insert_and_select(), RC_OK);
  EXPECT_EQ(drive->maps_version(), L"0.1.18.0");
  fs::remove(card / "photo");
  EXPECT_EQ(download({kCoast}), RC_OK);
  EXPECT_FILES(card_content(), below("cities/diskcache", tiles));
}

TEST_P(Volumes, SensorFilesAreSentWhateverTheCaseAndATakenNameIsNeverReplaced) {
  const fs::path folder = card / "cities/diskcache/MapsImpr";
  loop->write_while_away(below("cities/diskcache/MapsImpr",
                               {{"S1.DB", "good"}, {"s2.db", "bad"}, {"T2.DB", "taken"}}));
  // The server refuses only the content "bad". The call still returns RC_OK; the accepted S1.DB
  // disappears and the refused file stays. T2.DB is not sent at all, which is why just two
  // requests are expected.
  server.set_sensor_status([](const std::string& body) { return body == "bad" ? 404 : 200; });
  start();
  ASSERT_EQ(insert_and_select(), RC_OK);
  EXPECT_EQ(UploadSensorData(drive), RC_OK);

  EXPECT_EQ(server.requests("sensor").size(), 2u);
  Files left = read_files(folder);
  EXPECT_EQ(left.erase("T2.DB"), 1u);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->first.starts_with('s')) << left.begin()->first;
  EXPECT_EQ(left.begin()->second, "bad");
}

TEST_P(Volumes, ACardThatIsPulledDuringADownloadIsOfflineAndNothingLandsBelowIt) {
  // fusefat slows down with every file in a folder, and takes minutes over a few hundred.
  const int count = GetParam() == Format::Fat32 ? 100 : 1000;
  Files tiles;
  for (int i = 0; i < count; ++i) tiles["B/0/B" + std::to_string(i) + ".cdt"] = noise(3000, i);
  serve_coast(tiles);
  start();
  ASSERT_EQ(insert_and_select(), RC_OK);
  std::jthread user([&] {
    // The second progress message shows that unpacking is under way, so the card goes while files
    // are being written.
    await_message(MSG_UNZIP_PROGRESS);
    await_message(MSG_UNZIP_PROGRESS);
    loop->pull();
  });
  // Several times over, so that it cannot be done before the card goes.
  EXPECT_EQ(download(Ids(20, kCoast)), RC_DRIVE_OFFLINE);
  user.join();
  EXPECT_TRUE(fs::is_empty(card));

  ASSERT_EQ(insert_and_select(), RC_OK);
  expect_only_whole(tiles);
  EXPECT_EQ(download({kCoast}), RC_OK);
  EXPECT_FILES(card_content(), below("cities/diskcache", tiles));
}

TEST_P(Volumes, AMediumThatFailsBelowTheCardLeavesNoTornFileAndARepeatRestoresEveryOne) {
  if (GetParam() == Format::Fat32)
    GTEST_SKIP() << "fusefat ignores fsync, so nothing tells what has reached the medium";
  // The region's own tiles, which the map-tiles list names, and many more.
  Files tiles = merged(tiles_of(kCoast), {{"Coast.ttf", noise(300'000, 0)}});
  for (int i = 0; i < 400; ++i) {
    // Spreads 400 files of 20,000 bytes, 8 MB in all, evenly over sixteen folders: number 17
    // becomes 1/0/B17.cdt.
    tiles[std::string(1, "0123456789ABCDEF"[i % 16]) + "/0/B" + std::to_string(i) + ".cdt"] =
        noise(20'000, i + 1);
  }
  serve_coast(tiles);
  // Room for a part of the region only.
  loop.emplace(card, GetParam(), "card", 64, 5);
  loop->write_while_away(blank_card());
  start();
  ASSERT_EQ(insert_and_select(), RC_OK);
  // The kind of error is left open, but the region must not count as installed, neither now nor
  // after the medium is mended.
  EXPECT_NE(download({kCoast}), RC_OK);
  EXPECT_EQ(regions(), Ids{});

  loop->unmount();
  loop->mend_medium();
  ASSERT_EQ(insert_and_select(), RC_OK);
  const Files left = card_content();
  EXPECT_EQ(regions(), Ids{});
  {
    // A separate process repeats the download, so nothing remembered in this one can help; it has
    // only the card to go by. The first line other than "unzipping" has to be its result.
    HostProcess repeat({"download", to_string(server.root()), card, std::to_string(kCoast)});
    std::string line;
    while ((line = repeat.read_line()) == "unzipping") continue;
    EXPECT_EQ(line, "result 0");
  }
  const Files restored = card_content();
  EXPECT_EQ(restored.size(), tiles.size());
  for (const auto& [path, bytes] : restored) {
    const std::string name = fs::path(path).filename();
    // Files are matched by name alone, because the font does not land in the folder that its path
    // in the archive suggests.
    const auto tile = std::ranges::find_if(
        tiles, [&](const auto& file) { return fs::path(file.first).filename() == name; });
    EXPECT_TRUE(tile != tiles.end() && tile->second == bytes) << path;
  }
  // Whatever survived the failure must equal the finished file of the same path, otherwise it was
  // torn.
  for (const auto& [path, bytes] : left)
    EXPECT_TRUE(restored.contains(path) && restored.at(path) == bytes) << "torn: " << path;
}

TEST_P(Volumes, DownloadsIntoSeveralFoldersAndTheirRepeatsLeaveTheCardWholeAndNothingStaged) {
  const Files coast_tiles = merged(tiles_of(kCoast), {{"C/1/C1000001.cdt", noise(5000, 1)},
                                                      {"0/0/00000001.cdt", noise(6000, 2)}});
  const Files font = {{"Coast.ttf", noise(3000, 3)}};
  serve_coast(merged(coast_tiles, font));
  // The archive holds the tiles and the font side by side, but the font belongs in cities and the
  // tiles in cities/diskcache.
  const Files coast = merged(below("cities/diskcache", coast_tiles), below("cities", font));
  const Files both = merged(coast, files_of(kAlpenland));
  start();
  ASSERT_EQ(insert_and_select(), RC_OK);
  ASSERT_EQ(download({kCoast}), RC_OK);
  expect_whole(coast);
  ASSERT_EQ(download({kAlpenland}), RC_OK);
  expect_whole(both);
  // The repeat goes over files that are already there. Neither this one nor the one from another
  // process below may disturb the second region or leave a staged file.
  ASSERT_EQ(download({kCoast}), RC_OK);
  expect_whole(both);
  {
    HostProcess repeat({"download", to_string(server.root()), card, std::to_string(kCoast)});
    std::string line;
    while ((line = repeat.read_line()) == "unzipping") continue;
    EXPECT_EQ(line, "result 0");
  }
  expect_whole(both);
}

TEST_P(Volumes, ACardCanBeUnmountedWhileADownloadFetchesItsNextItem) {
  start();
  ASSERT_EQ(insert_and_select(), RC_OK);
  // Atomic because the server's callback sets it while the test thread polls it.
  std::atomic<bool> stalled = false;
  server.fail("alpenland.zip", Fault::Stall);
  server.when_asked("alpenland.zip", [&] { stalled = true; });
  take_messages();
  int result = RC_OK;
  std::jthread job([&] { result = download({kCoast, kAlpenland}); });
  // Waits until the first region is finished. MSG_NOTHING ends the loop too, so a missing message
  // cannot hang the test.
  for (Message message; (message = await_message(MSG_DOWNLOAD_PROGRESS)).Type() != MSG_NOTHING;) {
    const auto progress = progress_of(message);
    if (progress && progress->step == ITEM_FINISHED && progress->id == kCoast) break;
  }
  EXPECT_TRUE(eventually([&] { return stalled.load(); }));

  // The result is kept and asserted only after the join. Returning earlier would leave the server
  // stalled while the jthread's destructor waits for the download.
  const bool unmounted = loop->unmount();
  EXPECT_FALSE(loop->is_mounted());
  server.resume();
  job.join();
  EXPECT_NE(result, RC_OK);
  ASSERT_TRUE(unmounted);
  EXPECT_TRUE(fs::is_empty(card));
  ASSERT_EQ(insert_and_select(), RC_OK);
  // What the download noted for a cleanup may stay until the next one, which stores the rest.
  Files left = card_content();
  left.erase(".halvane-partial-folders");
  EXPECT_FILES(left, files_of(kCoast));
  ASSERT_EQ(download({kAlpenland}), RC_OK);
  expect_whole(merged(files_of(kCoast), files_of(kAlpenland)));
}

TEST(Volume, StoppingWhileACardSettlesFinishesThatCardInTimeAndNamesItToNobody) {
  IN_FRESH_PROCESS();
  if (const std::string obstacle = enter_private_mount_namespace(); !obstacle.empty())
    GTEST_SKIP() << obstacle;
  write_file("hvapi.ini", "tracelevel=4\nlogfile=usb.log\n");
  LoopCard card("card", Format::Ext4, "card");
  card.write_while_away(blank_card());
  ASSERT_EQ(initialize(INIT_MEMORY_CARD_ONLY), RC_CONNECTIVITY_FAILED);
  card.mount();
  // Waits until the library has begun to handle the card, so that finalize() comes in the middle
  // of it.
  ASSERT_TRUE(eventually([] {
    return read_file("usb.log").find(">> enter Halvane::UsbManager::OnDriveFound") !=
           std::string::npos;
  }));
  EXPECT_EQ(finalize(), RC_OK);
  const std::string log = read_file("usb.log");
  const std::size_t stopped = log.find("<< leave Halvane::UsbManager::stop_");
  // Positions in the log stand for order in time: the card must be added and its handling finished
  // before the stop returns. A missing line gives npos, the largest value, and so fails the
  // comparison as well.
  EXPECT_LT(log.find(">> enter Halvane::PhoneManager::AddPhoneDrive"), stopped);
  EXPECT_LT(log.find("<< leave Halvane::UsbManager::OnDriveFound"), stopped);
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("error in FileSystemWin::finalize")));
  // The phone and the drive are freed.
  EXPECT_THAT(take_types(), ElementsAre());
}

}  // namespace
}  // namespace Halvane
