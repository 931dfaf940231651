// Each operation is run once for every file-system call that it makes, with that call failing.

#include "devices/filesystem/file_system_kw.h"
#include "devices/phone_manager.h"
#include "frame/exceptions.h"
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;
using Path = const std::wstring&;

/// A folder on which one chosen call does nothing but fail, or is followed by a chosen action.
class FaultyFileSystem : public FileSystemKW {
 public:
  explicit FaultyFileSystem(const fs::path& folder) : FileSystemKW(L"http://", wide_path(folder)) {}

  /// Calls count from 1. With 0 none fails.
  void fail_call(int number) {
    // Counting starts afresh here, so a number always refers to the calls made after this one.
    calls_ = 0;
    failing_call_ = number;
  }
  int calls() const { return calls_; }
  /// The name of the call that failed, if one did.
  const std::string& failed_call() const { return failed_call_; }

  // Runs before the call is counted or carried out. It may therefore use fail_call(1) to make the
  // very call it is told about fail, or fail_call(0) to let it through. If it throws, the call
  // does not take place.
  std::function<void(const std::string&)> on_call;

// Defines an override that returns the failure without touching the card, or else passes its
// arguments on to the real file system. The parameter list stands in parentheses so that its
// commas do not split it into several macro arguments.
#define FAULTY(type, name, failure, parameters, ...)                 \
  type name parameters override {                                    \
    return fails(#name) ? failure : FileSystemKW::name(__VA_ARGS__); \
  }

  // When one of these fails, its output argument stays as the caller passed it. For the two
  // queries that return bool, failing means answering that the file or folder is not there.
  FAULTY(int, fetch_sub_directories, RC_FAILED, (const FileEntry& a, std::vector<FileEntry>& b), a,
         b)
  FAULTY(int, fetch_filenames, RC_FAILED, (const FileEntry& a, std::vector<std::wstring>& b), a, b)
  FAULTY(int, get_file_size, RC_FILE_SYSTEM_FAILED, (Path a, std::uint64_t& b), a, b)
  FAULTY(int, get_directory_size, RC_FILE_SYSTEM_FAILED, (Path a, std::uint64_t& b), a, b)
  FAULTY(int, read_file, RC_FILE_SYSTEM_FAILED, (Path a, std::vector<char>& b), a, b)
  FAULTY(bool, file_exists, false, (Path a), a)
  FAULTY(bool, directory_exists, false, (Path a), a)
  FAULTY(int, write_file, RC_CREATE_FAILED, (Path a, std::span<const char> b, bool c), a, b, c)
  FAULTY(int, copy_to_device, RC_COPY_FAILED, (Path a, Path b), a, b)
  FAULTY(int, create_directory, RC_FILE_SYSTEM_FAILED, (Path a), a)
  FAULTY(int, delete_file, RC_FILE_SYSTEM_FAILED, (Path a), a)
  FAULTY(int, delete_directory, RC_FILE_SYSTEM_FAILED, (Path a), a)
  FAULTY(int, delete_empty_directory, RC_FILE_SYSTEM_FAILED, (Path a), a)
  FAULTY(int, rename_file, RC_FILE_SYSTEM_FAILED, (Path a, Path b, bool c), a, b, c)
  FAULTY(int, move_file, RC_FILE_SYSTEM_FAILED, (Path a, Path b), a, b)
  FAULTY(int, move_folder, RC_FILE_SYSTEM_FAILED, (Path a, Path b), a, b)
  FAULTY(int, flush, RC_FILE_SYSTEM_FAILED, (), )
  FAULTY(int, stage_file, RC_COPY_FAILED,
         (Path a, const std::function<bool(std::uint64_t)>& b, const FileContent& c,
          std::unique_ptr<StagedFile>& d),
         a, b, c, d)
  FAULTY(int, publish_file, RC_FILE_SYSTEM_FAILED, (const StagedFile& a), a)
  FAULTY(int, discard_file, RC_FILE_SYSTEM_FAILED, (const StagedFile& a), a)

#undef FAULTY

 private:
  // Lets exactly one call fail: the count then moves past the chosen number, and later calls work
  // again. The count is raised before it is compared, so 0 is not reached.
  bool fails(const char* name) {
    // This has to come before the count, because the action may reset it and choose the present
    // call.
    if (on_call) on_call(name);
    if (++calls_ != failing_call_) return false;
    failed_call_ = name;
    return true;
  }

  int calls_ = 0;
  int failing_call_ = 0;
  std::string failed_call_;
};

class FaultyCard : public ServerTest {
 protected:
  /// Starts as a new process would, and selects the card without asking the server.
  FaultyFileSystem& insert_card() {
    finalize();
    auto owned = std::make_unique<FaultyFileSystem>(card);
    // The drive takes over ownership below. The reference stays usable for as long as that drive
    // keeps the file system, so a test should take the new one after each insertion.
    FaultyFileSystem& file_system = *owned;
    drive = PhoneManager::AddPhoneDrive(PhoneManager::AddPhone(L"", L""), std::move(owned), false);
    PhoneManager::select_drive(drive);
    // Messages from the set-up are dropped, so that a test sees those of its own operation.
    take_messages();
    return file_system;
  }
};

/// Long sweeps are dealt out among several tests, so that CTest can run them side by side.
constexpr int kShares = 4;

// Runs an operation once without a fault to learn how many calls it makes and what it should leave
// behind. It then repeats it from the same starting card with one call failing at a time, checks
// what is left, and expects a further run to finish the work.
class EveryCallFails : public FaultyCard, public testing::WithParamInterface<int> {
 protected:
  /// `is_done` tells whether a card is as the operation should leave it.
  void sweep(const Files& before, const std::function<int()>& operation,
             const std::function<bool(const Files&)>& is_done,
             const std::function<void(const Files&)>& check_interrupted = {}) {
    replace_card(before);
    FaultyFileSystem& sound = insert_card();
    // Calls made while the card was inserted must not be counted, or the numbers would not match
    // those used below.
    sound.fail_call(0);
    ASSERT_EQ(operation(), RC_OK);
    const int calls = sound.calls();
    const Files after = read_files(card);
    ASSERT_TRUE(is_done(after));
    // A check that already held at the start could not tell success from having done nothing.
    ASSERT_FALSE(is_done(before));

    int failures = 0;
    // Share 0 takes the calls 1, 5, 9 and share 1 the calls 2, 6, 10, so the four shares together
    // cover each call once. The first failed check ends the loop.
    for (int call = 1 + GetParam(); call <= calls && !HasFailure(); call += kShares) {
      SCOPED_TRACE("call " + std::to_string(call));
      replace_card(before);
      FaultyFileSystem& faulty = insert_card();
      faulty.fail_call(call);
      const int result = operation();
      const Files left = read_files(card);
      SCOPED_TRACE(faulty.failed_call() + " failed");
      failures += result != RC_OK;
      // An operation may get over a failed call and succeed, but then the card has to be in its
      // final state.
      EXPECT_TRUE(result != RC_OK || is_done(left)) << "a failure was called a success";
      // What was written may still be only in the cache.
      EXPECT_TRUE(result != RC_OK || faulty.failed_call() != "flush");
      EXPECT_NE(result, RC_SERVER_FAILED) << "the card's fault was laid on the server";
      // A plain file system is used, so that the injected fault cannot interfere: whatever was
      // left must still be readable as settings.
      EXPECT_NO_THROW(FileSystemWin(wide_path(card)).initialize_mapsettings());
      expect_old_or_new(content_of(left), before, after);
      if (check_interrupted) check_interrupted(left);

      // The repeat is by turns in the same process and in a new one.
      if (call / kShares % 2 == 0) insert_card();
      EXPECT_EQ(operation(), RC_OK);
      EXPECT_TRUE(is_done(read_files(card))) << same_files(read_files(card), after).message();
    }
    // If no failure ever surfaced, the sweep would have tested nothing.
    EXPECT_GT(failures, 0);
  }

  // Allows each file to be wholly old or wholly new, but not cut short or mixed. The one extra
  // file allowed is the mark of an unfinished layout move.
  static void expect_old_or_new(const Files& left, const Files& before, const Files& after) {
    const auto has = [](const Files& files, const auto& file) {
      return files.contains(file.first) && files.at(file.first) == file.second;
    };
    for (const auto& file : left) {
      EXPECT_TRUE(has(before, file) || has(after, file) || file.first == "cities/.layout-move")
          << file.first;
    }
    // A file that exists both before and after the operation may not be missing in between, so it
    // cannot be deleted first and written later.
    for (const auto& file : content_of(before))
      EXPECT_TRUE(!after.contains(file.first) || left.contains(file.first)) << file.first;
  }
};

INSTANTIATE_TEST_SUITE_P(Faults, EveryCallFails, testing::Range(0, kShares));

TEST_P(EveryCallFails, InADownload) {
  const std::string list = "cities/Gridhaven/cityindex.xml";
  // The card starts with a stale tile that must be replaced, and a city list whose entry 9 must
  // survive the addition of 501.
  const Files before =
      merged(blank_card(), {{"cities/diskcache/A/0/A0000001.cdt", "a shorter tile"},
                            {list, "<cityindexlist><cityindex id='9'/></cityindexlist>"}});
  const auto lists = [&](const Files& files, const char* id) {
    return files.at(list).find(id) != std::string::npos;
  };
  sweep(
      before, [] { return download({kAlpenland}); },
      [&](const Files& files) {
        return content_of(files) == files_of(kAlpenland) && lists(files, "\"501\"") &&
               lists(files, "\"9\"");
      },
      [&](const Files& files) {
        // The list may name the new region only once all its files are in place, so an interrupted
        // download is not taken for a finished one.
        EXPECT_TRUE(!lists(files, "\"501\"") || content_of(files) == files_of(kAlpenland));
      });
}

TEST_P(EveryCallFails, InARegionDeletion) {
  const Files neighbour = files_of(kBaltia);
  sweep(
      merged(merged(blank_card(), neighbour), below("cities/diskcache", tiles_of(kAlpenland))),
      [] { return DeleteRegion(kAlpenland); },
      [&](const Files& files) { return content_of(files) == neighbour; });
}

TEST_P(EveryCallFails, InAVoiceUpdate) {
  const Files unknown = voice_files("cities/klingon", "1.0");
  // The voice that the server does not know keeps its version 1.0; only the English one moves to
  // 2.0.
  const Files updated = merged(unknown, below("cities", voice_files("english", "2.0")));
  sweep(
      merged(merged(blank_card(), unknown), below("cities", voice_files("english", "1.0"))),
      update_voices_version, [&](const Files& files) { return content_of(files) == updated; },
      [&](const Files& files) {
        const auto is_new = [&](const std::string& path) {
          return files.at(path) == updated.at(path);
        };
        // The marker file must be the last to change. If it were new beside an old sound file, the
        // voice would look up to date and the repeat could pass it over.
        EXPECT_TRUE(!is_new("cities/english/skin_voice.lua") || is_new("cities/english/turn.ogg"));
      });
}

TEST_P(EveryCallFails, InAMapUpdate) {
  const Version newer = {0, 1, 19, 0};
  server.set_version(newer);
  const auto has_new_version = [&](const Files& files) {
    // Only the beginning is compared, because the configuration can also record a disk cache size,
    // which this test does not fix.
    return files.at("cities/diskcache/config.cfg").starts_with(config_file(newer).substr(0, 16));
  };
  const Files voice = below("cities", voice_files("english", "1.0"));
  sweep(
      merged(merged(blank_card(), files_of(kBaltia)), voice), update_maps_version,
      [&](const Files& files) {
        // Old maps and voices are both gone after the update, while the header file and the new
        // quota file have to be there.
        return has_new_version(files) && content_of(files).empty() &&
               files.contains("cities/diskcache/CachedatHeader.cdt") &&
               files.at("qf") == quota_file({{"voicefiles", "cities\\diskcache\\voices"}});
      },
      [&](const Files& files) {
        // While old content remains the old version must stay too, or outdated maps would count as
        // current.
        EXPECT_TRUE(!has_new_version(files) || content_of(files).empty());
      });
}

TEST_P(EveryCallFails, InALayoutMove) {
  const Files moved =
      merged(merged(files_of(kBaltia), below("cities", voice_files("english", "2.0"))),
             {{"cities/old.ttf", "old font"}});
  sweep(
      private_card(), update_maps_version,
      [&](const Files& files) {
        return content_of(files) == moved && files.at("qf") == quota_file();
      },
      [&](const Files& files) { EXPECT_GE(content_of(files).size(), moved.size()); });
}

TEST_F(FaultyCard, SelectingFinishesALayoutMoveAndKeepsWhatCameMeanwhile) {
  replace_card(private_card());
  FaultyFileSystem& file_system = insert_card();
  file_system.on_call = [&](const std::string& call) {
    // Set anew before each call, so every move_folder fails and every other call works.
    file_system.fail_call(call == "move_folder" ? 1 : 0);
  };
  ASSERT_EQ(update_maps_version(), RC_FILE_SYSTEM_FAILED);

  const std::string tile = "cities/diskcache/B/0/B0000001.cdt";
  // The phone writes to the new layout while the move is unfinished. Its tile must not be
  // overwritten when the rest is moved.
  write_file(card / tile, "by the phone");
  server.set_version({0, 1, 19, 0});
  // The new file system has no action attached, so this time the move can finish. Selecting does
  // that before it reports the newer map version.
  insert_card();
  EXPECT_EQ(select_phone_drive(drive->id()), RC_MAP_UPDATE_AVAILABLE);
  EXPECT_EQ(regions(), (Ids{kBaltia, kCoast}));
  EXPECT_EQ(read_file(card / tile), "by the phone");
  EXPECT_FILES(read_files(card / "private"), {});
}

TEST_F(FaultyCard, AScanThatWasCancelledIsNotKept) {
  write_files(card, merged(files_of(kBaltia), below("cities", voice_files("english", "2.0"))));
  FaultyFileSystem& file_system = insert_card();
  file_system.on_call = [](const std::string& call) {
    // The listing in progress still completes; the scan has to notice the cancel afterwards.
    if (call == "fetch_filenames") cancel_operation();
  };
  Ids ids;
  std::vector<VoiceItem> listed;
  EXPECT_EQ(GetRegionList(ids), RC_CANCELLED);
  EXPECT_EQ(GetVoicesList(listed), RC_CANCELLED);
  file_system.on_call = nullptr;
  // A partial scan that had been kept would show up as missing regions here. The files of Baltia
  // alone complete both regions.
  EXPECT_EQ(regions(), (Ids{kBaltia, kCoast}));
  EXPECT_EQ(voices().size(), 1u);
}

TEST_F(FaultyCard, EmptyingGoesOnAfterAFailureAndReportsItButStopsAtACancel) {
  write_files(card, files_of(kAlpenland));
  FaultyFileSystem& file_system = insert_card();
  file_system.on_call = [&, first = true](const std::string& call) mutable {
    // The exchange yields true once, so only the first deletion fails.
    if (call == "delete_file" && std::exchange(first, false)) file_system.fail_call(1);
  };
  EXPECT_EQ(delete_all_maps(), RC_FILE_SYSTEM_FAILED);
  // The second file is still deleted, and the final message repeats the code of the earlier
  // failure instead of reporting success.
  EXPECT_THAT(take_steps(),
              testing::ElementsAre("DELETE PACKAGE_STARTED", "DELETE ... result=10", "DELETE ...",
                                   "DELETE PACKAGE_FINISHED result=10"));
  EXPECT_EQ(content_of(read_files(card / "cities/diskcache")).size(), 1u);

  write_files(card, files_of(kAlpenland));
  server.set_version({0, 1, 19, 0});
  file_system.on_call = [](const std::string& call) {
    if (call == "delete_file") cancel_operation();
  };
  EXPECT_EQ(update_maps_version(), RC_CANCELLED);
  EXPECT_EQ(take_steps().back(), "DELETE PACKAGE_FINISHED result=2");
  // The deletion during which the cancel came was carried out, and no further one was started.
  EXPECT_EQ(card_content().size(), files_of(kAlpenland).size() - 1);
  // The card keeps its old version, because it was not emptied completely.
  EXPECT_EQ(drive->maps_version(), L"0.1.18.0");
}

TEST_F(FaultyCard, ACancelDuringAnExtractionStoresTheEntryInHandAndNoMore) {
  FaultyFileSystem& file_system = insert_card();
  file_system.on_call = [](const std::string& call) {
    if (call == "stage_file") cancel_operation();
  };
  EXPECT_EQ(download({kAlpenland}), RC_CANCELLED);
  EXPECT_THAT(take_steps(), testing::IsSupersetOf({"UNZIP ITEM_FINISHED 121 result=2",
                                                   "DOWNLOAD PACKAGE_FINISHED result=2"}));
  const Files left = card_content();
  ASSERT_EQ(left.size(), 1u);
  // The entry in hand is stored in full, not cut off at the moment of the cancel.
  EXPECT_EQ(left.begin()->second, files_of(kAlpenland).at(left.begin()->first));
}

TEST_F(FaultyCard, AnItemWhoseBytesDoNotReachTheCardGetsNoNamesAndARepeatStoresItWhole) {
  FaultyFileSystem& file_system = insert_card();
  // The sync after the item's first file is written.
  file_system.on_call = [&, written = false](const std::string& call) mutable {
    // Once set, this stays set, so every later flush fails and not just one.
    written = written || call == "stage_file" || call == "copy_to_device";
    file_system.fail_call(written && call == "flush" ? 1 : 0);
  };
  EXPECT_EQ(download({kAlpenland}), RC_FILE_SYSTEM_FAILED);
  EXPECT_EQ(file_system.failed_call(), "flush");
  // Files receive their final names only after their bytes have been synced, so a failed sync
  // leaves nothing that could pass for a finished tile.
  EXPECT_FILES(content_of(read_files(card / "cities")), {});
  EXPECT_EQ(regions(), Ids{});

  file_system.on_call = nullptr;
  insert_card();
  EXPECT_EQ(download({kAlpenland}), RC_OK);
  EXPECT_FILES(card_content(), files_of(kAlpenland));
}

TEST_F(FaultyCard, AVoicesMarkerIsNamedOnlyOnceTheNamesOfItsOtherFilesHaveReachedTheCard) {
  replace_card(merged(blank_card(), below("cities", voice_files("english", "1.0"))));
  FaultyFileSystem& file_system = insert_card();
  const fs::path marker = card / "cities/english/skin_voice.lua";
  const std::string old_marker = read_file(marker);
  // Each sync and name, and whether the new marker was on the card before it.
  std::vector<std::string> calls;
  file_system.on_call = [&](const std::string& call) {
    // The action runs before the call it reports, so the publishing of the marker is itself noted
    // without the suffix; the call after it is the first to carry it.
    if (call == "flush" || call == "publish_file")
      calls.push_back(call + (read_file(marker) == old_marker ? "" : " after the marker"));
  };
  ASSERT_EQ(update_voices_version(), RC_OK);
  const auto named = std::ranges::find_if(
      calls, [](const std::string& call) { return call.ends_with(" after the marker"); });
  ASSERT_GE(named - calls.begin(), 3) << testing::PrintToString(calls);
  // Read in order: the last of the other files is named, that name is synced, the marker is named,
  // and the marker is synced.
  EXPECT_THAT(
      std::vector(named - 3, named + 1),
      testing::ElementsAre("publish_file", "flush", "publish_file", "flush after the marker"));
}

TEST_F(FaultyCard, AnExceptionEndsADownloadWithItsCodeAndTheDiskCacheSizeIsStillRecorded) {
  FaultyFileSystem& file_system = insert_card();
  file_system.on_call = [thrown = false](const std::string& call) mutable {
    // Throws on the first flush only, so that the clean-up after the exception can sync normally.
    if (call == "flush" && !std::exchange(thrown, true))
      throw Exception("card fault", RC_UNZIP_FAILED);
  };
  EXPECT_EQ(download({kAlpenland}), RC_UNZIP_FAILED);
  EXPECT_EQ(take_steps().back(), "UNZIP ... 121");
  std::uint64_t size = 0;
  // Adds up whatever the broken download left below cities, which is what the configuration must
  // record.
  for (const auto& [path, bytes] : read_files(card / "cities")) size += bytes.size();
  EXPECT_EQ(read_file(card / "cities/diskcache/config.cfg"), config_file(kMapVersion, size));
  EXPECT_TRUE(read_files("tmp").empty());
}

TEST_F(FaultyCard, ASensorFileIsNeverLeftUnderItsTakenName) {
  const fs::path folder = card / "cities/diskcache/mapsimpr";
  const Files waiting = {{"s1.db", "one"}, {"s2.db", "two"}};
  write_files(folder, waiting);
  FaultyFileSystem& file_system = insert_card();
  file_system.on_call = [&](const std::string& call) {
    // The rename itself still goes ahead, so the upload is cancelled while the file bears its
    // other name and has to give the old one back.
    if (call == "rename_file") CancelUploadSensorData(drive);
  };
  EXPECT_EQ(UploadSensorData(drive), RC_CANCELLED);
  EXPECT_FILES(read_files(folder), waiting);

  file_system.on_call = nullptr;
  file_system.fail_call(2);  // The first rename, after the listing.
  EXPECT_EQ(UploadSensorData(drive), RC_FILE_SYSTEM_FAILED);
  // Counted over both runs: only the file that could be renamed in the second run was sent.
  EXPECT_EQ(server.requests("sensor").size(), 1u);
  // One file remains, whole and under its own name. Which one depends on the order of the listing,
  // so either is accepted.
  EXPECT_THAT(read_files(folder),
              testing::ElementsAre(testing::AnyOfArray(waiting.begin(), waiting.end())));
}

}  // namespace
}  // namespace Halvane
