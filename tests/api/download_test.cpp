/*
 * Runs downloads against a test server and checks what reaches the card, which progress messages
 * are posted and what a failure, a cancel or a killed process leaves behind. Items come from the
 * sample catalog by id, or from the fixture, which puts bytes on the server and builds an entry
 * for them. A purchase package is opened with PURCHASE_FIRST, may grow with PURCHASE_ADD and runs
 * with PURCHASE_LAST. Messages pile up until a test takes them, and faults and callbacks set on
 * the server last until resume(), so their order within a test matters.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "support/harness.h"
#include "support/host_process.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;

class Download : public ServerTest {
 protected:
  // Serves the bytes and returns an entry that points to them. The two sizes are what the entry
  // claims, not what is measured, so a test can let them disagree with the bytes that really
  // arrive.
  URLInfo item(const std::wstring& type, const std::string& file_name, const std::string& bytes,
               std::uint64_t size = 0, std::uint64_t content_size = 0) {
    return {L"Item",
            to_wstring(server.set_file(file_name, bytes)),
            L"",
            L"",
            type,
            L"",
            L"",
            size,
            content_size,
            77,
            0,
            0,
            {}};
  }

  // Downloads a single entry as a package of its own. The second call passes 0, which adds no item
  // and just runs the package, so its result is that of the download.
  static int purchase(const URLInfo& info) {
    EXPECT_EQ(download_purchased(info, PURCHASE_FIRST), RC_OK);
    return download_purchased(0, PURCHASE_LAST);
  }

  /// The messages without the words that all of them share.
  static std::vector<std::string> take_figures() {
    std::vector<std::string> lines;
    for (const Message& message : take_messages()) {
      const auto p = progress_of(message).value();
      // A line reads type/step, then bytes and percent of the item, then bytes and percent of the
      // second pair. "5/4: 400 42.1053% 500 50%" thus holds 400 bytes with 42.1053% and 500 bytes
      // with 50%.
      lines.push_back((std::ostringstream()
                       << message.Type() << "/" << p.step << ": " << p.bytes1 << " " << p.percent1
                       << "% " << p.bytes2 << " " << p.percent2 << "%")
                          .str());
    }
    return lines;
  }
};

TEST_F(Download, PutsARegionItsAddOnsAndAVoiceIntoTheirFolders) {
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(regions(), Ids{});
  ASSERT_EQ(download({kAlpenland, kEnglish}), RC_OK);
  EXPECT_FILES(card_content(),
               merged(files_of(kAlpenland), below("cities", voice_files("english", "2.0"))));
  std::vector<std::string> expected = {"DOWNLOAD PACKAGE_STARTED"};
  // The add-on 501 is not asked for by name; it comes along with Alpenland and is fetched after
  // the voice.
  for (const std::string id : {" 121", " 301", " 501"}) {
    for (const char* step : {"DOWNLOAD ITEM_STARTED", "DOWNLOAD ...", "UNZIP ITEM_STARTED",
                             "UNZIP ...", "UNZIP ITEM_FINISHED", "DOWNLOAD ITEM_FINISHED"}) {
      expected.push_back(step + id);
    }
  }
  expected.push_back("DOWNLOAD PACKAGE_FINISHED");
  EXPECT_EQ(take_steps(), expected);

  EXPECT_EQ(regions(), Ids{kAlpenland});
  const VoiceItem voice = voices().at(0);
  EXPECT_EQ(
      voice.name + L" " + voice.lang_id + L" " + voice.voice_id + L" " + voice.version.ToString(),
      L"English L01 english_f 2.0");
  EXPECT_THAT(read_file(card / "cities/Gridhaven/cityindex.xml"),
              testing::HasSubstr("<folder name=\"alp\\streets\" />"));
  // The archives pass through this folder, and none may stay there once they are unpacked.
  EXPECT_TRUE(read_files("tmp").empty());

  std::uint64_t size = 0;
  // The config file lies below cities itself, so the size that it records includes its own bytes.
  for (const auto& [path, bytes] : read_files(card / "cities")) size += bytes.size();
  EXPECT_EQ(read_file(card / "cities/diskcache/config.cfg"), config_file(kMapVersion, size));
}

TEST_F(Download, MessagesCarryTheItemsAndThePackagesFigures) {
  ASSERT_EQ(select_card(), RC_OK);
  const std::string archive = zip_of({{"a", std::string(300, 'a')}}, Compression::Store);
  // The percentages below depend on this length. A stored entry with a one-letter name adds 31
  // bytes of local header, 47 of directory and 22 of end record, so 300 + 100 = 400.
  ASSERT_EQ(archive.size(), 400u);
  // The entry claims 50 bytes to fetch and 200 of content, but 100 bytes arrive. The figures below
  // must cope with 200% of an item.
  EXPECT_EQ(download_purchased(item(L"multimedia", "clip.mp4", std::string(100, 'c'), 50, 200),
                               PURCHASE_FIRST),
            RC_OK);
  EXPECT_EQ(download_purchased(item(L"Guide", "guide.ZIP", archive, 950), PURCHASE_ADD), RC_OK);
  // Serves the same bytes again with a content type, after the entry was added but before the
  // package runs.
  server.set_file("guide.ZIP", archive, "application/zip");
  EXPECT_EQ(download_purchased(0, PURCHASE_LAST), RC_OK);
  // The package expects 50 + 950 = 1000 bytes. After the first file 100 of 1000 are in, which is
  // 10%, and the item stands at 100 of 50, shown as 200% at its end. The guide claims no content
  // size, so its 300 unpacked bytes are added to the claimed 200 when the archive is known: 100 +
  // 300 of 500 give the final 80%.
  EXPECT_THAT(take_figures(),
              ElementsAre("5/0: 1000 0% 200 0%", "5/2: 50 0% 200 0%", "5/4: 100 100% 100 10%",
                          "6/2: 100 0% 200 0%", "6/3: 100 100% 100 0%", "5/3: 100 200% 100 50%",
                          "5/2: 950 0% 0 0%", "5/4: 400 42.1053% 500 50%", "6/2: 400 0% 300 0%",
                          "6/4: 300 50% 400 80%", "6/3: 300 100% 300 0%",
                          "5/3: 400 42.1053% 300 100%", "5/1: 500 50% 400 80%"));
  // The type picks the folder. The clip is put into MM as it is, and the archive is unpacked into
  // cities although its ending is in capitals.
  EXPECT_THAT(card_content(),
              ElementsAre(testing::Key("cities/MM/clip.mp4"), testing::Key("cities/a")));
}

TEST_F(Download, PurchasesNeedAStartAndShowInTheListings) {
  ASSERT_EQ(select_card(), RC_OK);
  // Without a PURCHASE_FIRST before it there is no package to finish, so this fails and downloads
  // nothing.
  EXPECT_EQ(download_purchased(kBaltia, PURCHASE_LAST), RC_FAILED);
  EXPECT_EQ(regions(), Ids{});
  EXPECT_TRUE(voices().empty());
  EXPECT_EQ(download_purchased(kGerman, PURCHASE_FIRST), RC_OK);
  // An unknown id is refused, but the package stays open: the next call still adds Coast and runs
  // it together with the German voice.
  EXPECT_EQ(download_purchased(999, PURCHASE_ADD), RC_FAILED);
  EXPECT_EQ(download_purchased(kCoast, PURCHASE_LAST), RC_OK);
  EXPECT_EQ(regions(), Ids{kCoast});
  EXPECT_EQ(voices().size(), 1u);
  EXPECT_EQ(purchase(item(L"category", "a.bin", "x")), RC_FAILED);
  EXPECT_EQ(purchase(item(L"region", "empty.zip", zip_of({}))), RC_OK);
}

TEST_F(Download, SkipsFilesByTheirSize) {
  write_files(card / "cities", {{"diskcache/larger", "123"},
                                {"diskcache/equal", "12"},
                                {"diskcache/smaller", "1"},
                                {"larger", "123"},
                                {"equal", "12"},
                                {"smaller", "1"}});
  ASSERT_EQ(select_card(), RC_OK);
  const std::string archive =
      zip_of({{"larger", "ab"}, {"equal", "ab"}, {"smaller", "ab"}, {"folder/", ""}});
  // A region keeps files that are at least as large as its own. With 2 new bytes, "123" and "12"
  // stay and only "1" is replaced.
  EXPECT_EQ(purchase(item(L"region", "a.zip", archive)), RC_OK);
  // A voice keeps only files of equal size, so "123" is replaced as well as "1".
  EXPECT_EQ(purchase(item(L"voice", "a.zip", archive)), RC_OK);
  EXPECT_FILES(card_content(), below("cities", {{"diskcache/larger", "123"},
                                                {"diskcache/equal", "12"},
                                                {"diskcache/smaller", "ab"},
                                                {"larger", "ab"},
                                                {"equal", "12"},
                                                {"smaller", "ab"}}));
}

TEST_F(Download, UsesTheFoldersOfACardThatSpellsThemDifferently) {
  // The card spells its folders and one tile in its own way. Where case matters, a download that
  // used its usual spelling would create second folders beside these.
  replace_card({{"QF", quota_file({{"diskcache", "\\cities\\diskcache"}})},
                {"CITIES/DiskCache/Config.cfg", config_file(kMapVersion)},
                {"CITIES/DiskCache/b/0/b0000001.CDT", "short"}});
  ASSERT_EQ(select_card(), RC_OK);
  ASSERT_EQ(download({kBaltia}), RC_OK);
  EXPECT_EQ(regions(), (Ids{kBaltia, kCoast}));
  // The short tile is replaced under the name it already had, so its size grows from 5 to 4000 and
  // no twin in another case appears.
  EXPECT_THAT(read_files(card),
              ElementsAre(testing::Key("CITIES/DiskCache/3/C/3C000001.cdt"),
                          testing::Key("CITIES/DiskCache/CachedatHeader.cdt"),
                          testing::Key("CITIES/DiskCache/Config.cfg"),
                          testing::Key("CITIES/DiskCache/F/1/FFFFFFF1.cdt"),
                          testing::Pair("CITIES/DiskCache/b/0/b0000001.CDT", testing::SizeIs(4000)),
                          testing::Key("QF")));
}

TEST_F(Download, StopsAtAnItemThatTheServerSpoilsAndStoresNothingOfIt) {
  ASSERT_EQ(select_card(), RC_OK);
  // One unknown id refuses the whole list before anything starts, so Coast is not fetched and no
  // message is posted.
  EXPECT_EQ(download({kCoast, 999}), RC_FAILED);
  EXPECT_THAT(take_steps(), ElementsAre());
  for (const Fault fault : {Fault::NotFound, Fault::WrongType, Fault::Cut, Fault::Corrupt}) {
    server.fail("alpenland.zip", fault);
    EXPECT_EQ(download({kCoast, kAlpenland, kEnglish}), RC_SERVER_FAILED);
    const auto steps = take_steps();
    EXPECT_THAT(
        std::vector(steps.end() - 2, steps.end()),
        ElementsAre("DOWNLOAD ITEM_FINISHED 121 result=9", "DOWNLOAD PACKAGE_FINISHED result=9"));
    // Coast came before the failing item and stays. Nothing of Alpenland is stored, and the voice
    // after it is not fetched.
    EXPECT_FILES(card_content(), files_of(kCoast));
  }
  server.resume();
  EXPECT_EQ(download({kAlpenland}), RC_OK);
  // Baltia was never downloaded here. Regions are recognised by the files on the card, and those
  // of the other two together are enough for it.
  EXPECT_EQ(regions(), (Ids{kAlpenland, kBaltia, kCoast}));
}

TEST_F(Download, ADamagedEntryIsNotStoredAndItsCityIndexIsFetchedAgain) {
  std::string damaged = zip_of({{"a.idx", "sound"}, {"b.idx", "fragile"}}, Compression::Store);
  // The archive is stored without compression, so the text can be found in it. Changing one letter
  // leaves the archive readable but breaks the checksum of b.idx.
  damaged[damaged.find("fragile")] = 'F';
  // With the MD5 emptied the spoilt archives get as far as unpacking, and the result is
  // RC_UNZIP_FAILED and not RC_SERVER_FAILED.
  server.edit_record("map5", kAlpenIndex, {{"MD5", ""}});
  ASSERT_EQ(select_card(), RC_OK);
  for (const std::string& archive :
       {std::string(), std::string("no archive"), damaged.substr(0, 100), damaged}) {
    server.set_file("index.zip", archive);
    EXPECT_EQ(download({kAlpenland}), RC_UNZIP_FAILED);
  }
  // The sound entry before the damaged one has been stored. Its presence must not make the index
  // count as complete, or the next download would skip it.
  EXPECT_FILES(read_files(card / "cities/diskcache/ClientIndex"), {{"a.idx", "sound"}});

  serve_sample_content(server);
  EXPECT_EQ(download({kAlpenland}), RC_OK);
  EXPECT_EQ(download({kAlpenland}), RC_OK);
  // Four failed attempts and the first good one make five requests. The last download finds the
  // index on the card and asks for nothing.
  EXPECT_EQ(server.requests("index.zip").size(), 5u);
}

TEST_F(Download, AnArchiveWithAnUnsafeNameStoresNothing) {
  ASSERT_EQ(select_card(), RC_OK);
  // The whole working folder is compared, not just the card, since a bad name could lead out of
  // the card.
  const Files before = read_files(".");
  for (const std::string& name :
       std::vector<std::string>{"a/../../../qf", "a\\..\\..\\..\\..\\evil", "a/../b", "../folder/",
                                fs::absolute("evil"), "\\evil", "C:evil", "."}) {
    // The harmless entry must not appear either: one bad name refuses the whole archive. That
    // holds for "a/../b" too, although it would end up inside the folder.
    EXPECT_EQ(purchase(item(L"region", "a.zip", zip_of({{"!first", "1"}, {name, "evil"}}))),
              RC_UNZIP_FAILED)
        << name;
  }
  EXPECT_FILES(read_files("."), before);
}

TEST_F(Download, ALinkInAnArchiveBecomesAPlainFile) {
  fs::create_symlink("/etc/passwd", "link");
  // With -y zip stores the link itself, and the data of such an entry is the path that the link
  // points to. That text is what the plain file must hold.
  ASSERT_TRUE(run("zip -qy link.zip link"));
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(purchase(item(L"region", "a.zip", read_file("link.zip"))), RC_OK);
  EXPECT_FILES(card_content(), {{"cities/diskcache/link", "/etc/passwd"}});
}

TEST_F(Download, ReachesEntriesBeyondSixteenBits) {
  Files entries = {{"last", "1"}};
  // With "last" there are 66,001 entries, more than the 65,535 that a 16-bit count can hold. The
  // digits sort before "last", so a reader that stopped at a wrapped count would not reach it.
  for (int i = 0; i < 66'000; ++i) entries[std::to_string(i) + "/"] = "";
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(purchase(item(L"region", "a.zip", zip_of(entries, Compression::Store))), RC_OK);
  EXPECT_FILES(card_content(), {{"cities/diskcache/last", "1"}});
}

TEST_F(Download, ACancelFromAnotherThreadEndsAStalledTransferAndIsThenForgotten) {
  ASSERT_EQ(select_card(), RC_OK);
  server.fail("alpenland.zip", Fault::Stall);
  // The server never completes this transfer, so without the cancel, which comes when the file is
  // asked for, the download would not end on its own.
  server.when_asked("alpenland.zip", cancel_operation);
  EXPECT_EQ(download({kAlpenland}), RC_CANCELLED);
  EXPECT_EQ(take_steps().back(), "DOWNLOAD PACKAGE_FINISHED result=2");
  // A cancel that was still pending would turn this RC_OK into RC_CANCELLED.
  EXPECT_EQ(PhoneDrive::CheckRC(RC_OK, drive), RC_OK);
  EXPECT_FILES(card_content(), {});
  server.resume();
  EXPECT_EQ(download({kAlpenland}), RC_OK);
}

TEST_F(Download, ACancelWhileTheCatalogIsAwaitedEndsTheDownloadAndIsThenForgotten) {
  write_files(card, files_of(kCoast));
  ASSERT_EQ(select_card(), RC_OK);
  server.fail("map5", Fault::Stall);
  server.when_asked("map5", cancel_operation);
  EXPECT_EQ(download({kAlpenland}), RC_CANCELLED);
  server.resume();
  Ids ids;
  EXPECT_EQ(GetRegionList(ids), RC_OK);
  EXPECT_EQ(ids, Ids{kCoast});
  EXPECT_FILES(card_content(), files_of(kCoast));
}

TEST_F(Download, ACancelThatEndsAnOperationBeforeItsPackageRunsIsUsedUp) {
  write_files(card / "cities", voice_files("english", "2.0"));
  const Files before = card_content();
  ASSERT_EQ(select_card(), RC_OK);
  VoiceItem english;
  english.voice_id = L"english_f";
  english.version = VersionInfo::FromString(L"1.0");
  std::uint64_t bytes = 0;
  std::vector<DownloadItem> items;
  // Wraps an operation so that the cancel is already pending when it starts. The cancel must win
  // even where the operation would fail for another reason, such as the unknown id 999.
  const auto after_a_cancel = [](const std::function<int()>& operation) {
    return [=] {
      cancel_operation();
      return operation();
    };
  };
  // The first six are cancelled while they wait for the catalog, the others before they start.
  const std::vector<std::pair<const char*, std::function<int()>>> operations = {
      {"download", [] { return download({kAlpenland}); }},
      {"download with voices", [&] { return download({kAlpenland}, {english}); }},
      {"get_download_size", [&] { return get_download_size({kAlpenland}, bytes, bytes, items); }},
      {"get_download_size with voices",
       [&] { return get_download_size({kAlpenland}, {english}, bytes, bytes, items); }},
      {"download_purchased first", [] { return download_purchased(kAlpenland, PURCHASE_FIRST); }},
      {"download_purchased last", [] { return download_purchased(kAlpenland, PURCHASE_LAST); }},
      {"get_download_size of an unknown id",
       after_a_cancel([&] { return get_download_size({999}, bytes, bytes, items); })},
      {"get_download_size of an unknown voice",
       after_a_cancel([&] { return get_download_size({}, {VoiceItem()}, bytes, bytes, items); })},
      {"download_purchased of an unknown id",
       after_a_cancel([] { return download_purchased(999, PURCHASE_ADD); })},
  };
  for (const auto& [name, operation] : operations) {
    reset_cancel();  // Each one on its own.
    server.when_asked("map5", cancel_operation);
    EXPECT_EQ(operation(), RC_CANCELLED) << name;
    server.resume();
    // Unlike the regions, the voices are listed without the map catalog, so each operation here
    // asks for it anew.
    std::vector<VoiceItem> listed;
    EXPECT_EQ(GetVoicesList(listed), RC_OK) << name;
    EXPECT_EQ(listed.size(), 1u) << name;
  }
  EXPECT_FILES(card_content(), before);
  // Just the first six operations reach the server. The three that start with a pending cancel end
  // before they ask for the catalog.
  EXPECT_EQ(server.requests("map5").size(), 6u);
}

TEST_F(Download, AHostThatIsKilledLeavesOnlyWholeTilesAndTheRepeatCleansUp) {
  // The large tile comes first in the archive, and takes long enough to be caught half written.
  Files tiles = {{"B/0/B.cdt", noise(32 << 20, 0)}};
  for (int i = 0; i < 3000; ++i) tiles["B/0/B" + std::to_string(i) + ".cdt"] = noise(2000, i);
  server.edit_record("map5", 4,
                     server.offer("Region", "coast.zip", zip_of(tiles, Compression::Store)));
  const Files expected = below("cities/diskcache", tiles);
  const auto is_hidden = [](const fs::path& path) {
    return path.filename().string().starts_with(".halvane-partial");
  };
  const fs::path folder = card / "cities/diskcache/B/0";
  // More than 2000 bytes in a partial file can only be the large tile. A finished B.cdt counts
  // too, or the wait would go on in vain when the writing ends between two looks.
  const auto is_writing_the_large_tile = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (is_hidden(entry.path()) && entry.file_size(error) > 2000) return true;
    }
    return fs::exists(folder / "B.cdt");
  };
  for (int round = 0; round < 2; ++round) {
    HostProcess host({"download", to_string(server.root()), card, std::to_string(kCoast)});
    const std::size_t before = card_content().size();
    ASSERT_EQ(host.read_line(), "unzipping");
    // First in the middle of a file, then between two.
    eventually([&] {
      // The second round wants 20 entries more than the card held before, but no more than there
      // are tiles, so that the wait can end when nearly everything was already there.
      return round == 0
                 ? is_writing_the_large_tile()
                 : static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})) >=
                       std::min(before + 20, tiles.size());
    });
    host.kill();
    for (const auto& [path, bytes] : card_content()) {
      // Under its final name a tile has to be complete; an unfinished one may exist only under the
      // partial name. A path that the archive does not hold makes at() throw.
      EXPECT_TRUE(is_hidden(path) || expected.at(path) == bytes) << path;
    }
  }
  ASSERT_EQ(select_card(), RC_OK);
  EXPECT_EQ(download({kCoast}), RC_OK);
  // The comparison allows no extra files, so the partial ones of both killed hosts must be gone.
  EXPECT_FILES(card_content(), expected);
  EXPECT_TRUE(read_files("tmp").empty());
}

TEST_F(Download, WhatStandsInThePlaceOfTheListOfStagingFoldersIsLeftAloneAndCostsNothing) {
  const fs::path list = card / ".halvane-partial-folders";
  write_file("outside", "kept");
  const std::vector<std::pair<const char*, std::function<fs::file_type()>>> cases = {
      {"a pipe",
       [&] {
         EXPECT_EQ(mkfifo(list.c_str(), 0600), 0);
         return fs::file_type::fifo;
       }},
      {"a folder",
       [&] {
         fs::create_directory(list);
         return fs::file_type::directory;
       }},
      {"a link",
       [&] {
         fs::create_symlink(fs::absolute("outside"), list);
         return fs::file_type::symlink;
       }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    replace_card(blank_card());
    const fs::file_type type = make();
    // With a reader a pipe does not hold up whoever opens it to write, and shows what they wrote.
    const int reader = open(list.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_EQ(select_card(), RC_OK);
    EXPECT_EQ(download({kAlpenland}), RC_OK);
    // The download must neither replace nor remove what it finds here, and still succeed.
    EXPECT_EQ(fs::symlink_status(list).type(), type);
    char byte = 0;
    // Only the pipe case can fail here: a byte read from it would have been written by the
    // download. The link may yield a byte of "kept", and a folder cannot be read at all.
    EXPECT_LE(read(reader, &byte, 1), type == fs::file_type::fifo ? 0 : 1);
    close(reader);
    Files left = card_content();
    // What stands in the place of the list may itself show up as a file, so it is taken out before
    // the comparison.
    left.erase(list.filename());
    EXPECT_FILES(left, files_of(kAlpenland));
  }
  EXPECT_EQ(read_file("outside"), "kept");
}

TEST_F(Download, NothingOnTheCardIsHeldOpenWhileTheNextItemIsFetched) {
  ASSERT_EQ(select_card(), RC_OK);
  std::vector<fs::path> held;
  // Runs when the second item is requested, after Coast has been stored. The library works in this
  // process, so files it left open on the card show up among the process's own descriptors.
  server.when_asked("alpenland.zip", [&] {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const fs::path target = fs::read_symlink(entry.path(), error);
      // A descriptor may be closed between the listing and the look at its target; such an entry
      // is ignored.
      if (!error && target.string().starts_with(card.string())) held.push_back(target);
    }
  });
  EXPECT_EQ(download({kCoast, kAlpenland}), RC_OK);
  EXPECT_THAT(held, testing::IsEmpty());
  EXPECT_FILES(card_content(), merged(files_of(kCoast), files_of(kAlpenland)));
}

TEST_F(Download, ASingleFileNeedsNoDriveAndPostsProgressOnlyForAKnownSize) {
  const std::wstring url = to_wstring(server.set_file("a.bin", std::string(100, 'x')));
  std::wstring path;
  write_file("tmp/A.BIN", "another file");
  // A pending cancel does not stop a single file: the next call still returns RC_OK.
  cancel_operation();
  // A size of 0 means unknown, so this call posts nothing. The existing A.BIN differs only in case
  // and must be left alone.
  EXPECT_EQ(DownloadFile(url, wide_path("tmp"), 0, path), RC_OK);
  EXPECT_EQ(path, wide_path("tmp/a.bin"));
  EXPECT_EQ(read_file("tmp/A.BIN"), "another file");
  EXPECT_EQ(DownloadFile(url, wide_path("tmp"), 400, path), RC_OK);
  // These messages belong to the call with a size. 100 of the claimed 400 bytes show as 25%, and
  // at the end the real size takes over, so that 100 bytes are 100%.
  EXPECT_THAT(take_figures(),
              ElementsAre("5/0: 400 0% 400 0%", "5/2: 400 0% 400 0%", "5/4: 100 25% 100 25%",
                          "5/3: 100 100% 100 100%", "5/1: 100 100% 100 100%"));
  EXPECT_EQ(DownloadFile(url + L".missing", wide_path("tmp"), 400, path), RC_SERVER_FAILED);
  EXPECT_EQ(take_steps().back(), "DOWNLOAD PACKAGE_FINISHED result=9");
}

}  // namespace
}  // namespace Halvane
