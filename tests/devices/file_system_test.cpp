/*
 * Checks the file system classes against real bytes on disk: kTree is written to the card, a file
 * system is opened on it, operations run through its interface, and the card is read back and
 * compared. The same tree backs both a FileSystemWin on the folder and the phone's memory, so
 * Contract runs one set of tests over both kinds of drive. Tests on the plain fixture have to open
 * a drive themselves, since file_system is null until then. Paths mostly go in through at(), which
 * puts them under the root of whichever drive is open.
 */
#include <fcntl.h>
#include <sys/resource.h>

#include <fstream>

#include "devices/connectivity/qrv_file_system.h"
#include "devices/filesystem/file_system_win.h"
#include "frame/cancel_flag.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "platform/clock.h"
#include "support/phone_test.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Tests below rely on these sizes: Maps holds 2 + 3 + 1 = 6 bytes, and the whole card 7.
const Files kTree = {
    {"Maps/a.cdt", "aa"}, {"Maps/Sub/b.cdt", "bbb"}, {"Maps/Sub/Deep/é.cdt", "e"}, {"top", "t"}};

/// Lets the process open only `more` descriptors besides those that are open now, until it goes.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int more) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    // A new descriptor takes the lowest free number, so the gaps up to the highest one in use, the
    // listing's own among them, are filled first.
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename()));
    for (int number = 0; number <= highest; ++number) {
      // Going upwards, everything below `number` is in use by now, so open() returns `number`
      // itself.
      if (fcntl(number, F_GETFD) == -1) gaps_.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    rlimit limited = saved_;
    // rlim_cur is one above the highest number allowed. With highest 5 and `more` 2 it becomes 8,
    // which leaves 6 and 7.
    limited.rlim_cur = static_cast<rlim_t>(highest + 1 + more);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);
    // Exactly `more` are left.
    std::vector<int> opened;
    // One open beyond `more` has to fail, hence exactly one -1; closing that -1 afterwards merely
    // returns an error.
    for (int n = 0; n <= more; ++n) opened.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(std::ranges::count(opened, -1), 1);
    for (const int number : opened) close(number);
  }
  ~DescriptorLimit() {
    setrlimit(RLIMIT_NOFILE, &saved_);
    for (const int gap : gaps_) close(gap);
  }
  // A copy would close the same gap descriptors a second time, and by then their numbers may
  // belong to something else.
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> gaps_;
};

class FileSystemTest : public PhoneTest {
 protected:
  // The card is filled here, before the constructor of Contract opens a drive on it.
  FileSystemTest() { replace_card(kTree); }

  void TearDown() override {
    // Left to the destructor, file_system would outlive the teardown of the base class.
    file_system.reset();
    PhoneTest::TearDown();
  }

  void open_folder() { file_system = std::make_unique<FileSystemWin>(wide_path(card)); }
  void open_phone_memory() {
    // Selecting comes first because the next line dereferences the phone of the selected drive.
    select_phone();
    file_system = QRVFileSystem::get_file_system(*drive->phone(), L"E:");
  }

  std::wstring at(const std::wstring& path) const {
    return path_combine(file_system->root_path(), path);
  }
  int write(const std::wstring& path, std::string_view bytes, bool overwrite = true) {
    return file_system->write_file(path, bytes, overwrite);
  }
  // Returns the files first, then the folders, each folder marked by a trailing backslash. Both
  // vectors start with an entry that does not belong there, so a listing that appends instead of
  // replacing shows up in the result.
  std::vector<std::wstring> list(const std::wstring& folder) {
    std::vector<std::wstring> paths = {L"to be replaced"};
    std::vector<FileEntry> folders = {file_system->root()};
    EXPECT_EQ(FileEntry(*file_system, at(folder)).files(paths), RC_OK);
    EXPECT_EQ(FileEntry(*file_system, at(folder)).folders(folders), RC_OK);
    for (const FileEntry& entry : folders) paths.push_back(entry.path() + L"\\");
    return paths;
  }

  std::unique_ptr<FileSystem> file_system;
};

/// What holds on every kind of drive.
class Contract : public FileSystemTest, public testing::WithParamInterface<std::string> {
 protected:
  Contract() { GetParam() == "Folder" ? open_folder() : open_phone_memory(); }
};

// GoogleTest takes the parameter as part of the test's name, so a new kind must be named with
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(FileSystem, Contract, testing::Values("Folder", "PhoneMemory"),
                         [](const auto& kind) { return kind.param; });

TEST_P(Contract, ListsMeasuresAndReadsWhateverTheCase) {
  // The folder part comes back as it was asked for, "maps", while the names inside it come from
  // the card.
  EXPECT_THAT(list(L"maps"), UnorderedElementsAre(at(L"maps\\a.cdt"), at(L"maps\\Sub\\")));
  std::vector<char> bytes;
  EXPECT_EQ(file_system->read_file(at(L"MAPS/sub\\deep\\é.CDT"), bytes), RC_OK);
  EXPECT_EQ(as_text(bytes), "e");
  // The size covers the whole tree below Maps: 2 + 3 + 1.
  EXPECT_EQ(FileEntry(*file_system, at(L"maps"), true).size(), 6u);
  EXPECT_TRUE(file_system->file_exists(at(L"TOP")) && file_system->directory_exists(at(L"maps")));
  EXPECT_FALSE(file_system->file_exists(at(L"maps")) || file_system->directory_exists(at(L"top")));
  FileTime time;
  EXPECT_EQ(file_system->get_time(at(L"top"), time), RC_OK);
  EXPECT_NEAR(static_cast<double>(time.last_write), static_cast<double>(platform_get_time()), 600);
}

TEST_P(Contract, WhatIsMissingFailsAndIsKnownToBeAbsent) {
  // A value that no file here has, so that the check for 7 below proves a failed call leaves its
  // output alone.
  std::uint64_t size = 7;
  std::vector<char> bytes;
  std::vector<std::wstring> paths;
  EXPECT_EQ(file_system->get_file_size(at(L"none"), size), RC_FILE_SYSTEM_FAILED);
  EXPECT_EQ(file_system->get_directory_size(at(L"none"), size), RC_FILE_SYSTEM_FAILED);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(file_system->read_file(at(L"none"), bytes), RC_FILE_SYSTEM_FAILED);
  EXPECT_EQ(FileEntry(*file_system, at(L"none")).files(paths), RC_FAILED);
  EXPECT_EQ(file_system->copy_to_device(wide_path("none"), at(L"maps")), RC_COPY_FAILED);

  EXPECT_TRUE(file_system->is_absent(at(L"none\\deeper")));
  // Absent means known to be missing. A name that exists in another case is not absent, and
  // neither is an empty path.
  EXPECT_FALSE(file_system->is_absent(at(L"maps\\A.cdt")) || file_system->is_absent(L""));
  // Once the root itself is gone, nothing can be said about what it holds, so the same missing
  // name no longer counts as absent.
  fs::rename(card, "away");
  EXPECT_FALSE(file_system->is_absent(at(L"none")));
}

TEST_P(Contract, WritesIntoExistingNamesWithoutMakingTwins) {
  write_file("pc/B.CDT", "copied");
  // The batch stays open across all the writes, so names created earlier in it must be found again
  // in any case before flush().
  const FileSystem::Batch batch(*file_system);
  EXPECT_EQ(file_system->create_directory(at(L"MAPS\\New\\Deep")), RC_OK);
  EXPECT_EQ(file_system->create_directory(at(L"maps\\new")), RC_OK);
  EXPECT_EQ(write(at(L"maps\\NEW\\x"), "first"), RC_OK);
  // Writing no bytes empties the existing x rather than creating X beside it.
  EXPECT_EQ(write(at(L"maps\\new\\X"), ""), RC_OK);
  // Only the outcome is checked here, not the result: the final comparison still expects "t" in
  // top.
  write(at(L"top"), "not allowed", false);
  // The local name is B.CDT, yet the copy must land in the card's b.cdt and keep that spelling.
  EXPECT_EQ(file_system->copy_to_device(wide_path("pc") + L"\\B.CDT", at(L"maps\\sub")), RC_OK);
  EXPECT_EQ(file_system->flush(), RC_OK);
  EXPECT_FILES(read_files(card), merged(kTree, {{"Maps/New/x", ""}, {"Maps/Sub/b.cdt", "copied"}}));
}

TEST_P(Contract, RenamesMovesAndDeletes) {
  write(at(L"maps\\other"), "other");
  // The target differs from a.cdt only in case, which already counts as existing. With overwriting
  // allowed, the next line replaces its content.
  EXPECT_EQ(file_system->rename_file(at(L"maps\\other"), L"A.cdt", false), RC_TARGET_EXISTS);
  EXPECT_EQ(file_system->rename_file(at(L"maps\\other"), L"a.cdt", true), RC_OK);
  EXPECT_EQ(file_system->move_file(at(L"top"), at(L"maps")), RC_OK);
  // move_file() takes the folder to move into, whereas move_folder() takes the new path of the
  // folder itself.
  EXPECT_EQ(file_system->move_folder(at(L"maps\\sub"), at(L"moved")), RC_OK);
  // moved still holds b.cdt and Deep, so the call for empty folders must refuse it. It succeeds
  // below, once both are gone.
  EXPECT_NE(file_system->delete_empty_directory(at(L"moved")), RC_OK);
  EXPECT_EQ(file_system->delete_directory(at(L"moved\\deep")), RC_OK);
  EXPECT_FILES(read_files(card),
               {{"Maps/a.cdt", "other"}, {"Maps/top", "t"}, {"moved/b.cdt", "bbb"}});
  EXPECT_EQ(file_system->delete_file(at(L"moved\\B.cdt")), RC_OK);
  EXPECT_EQ(file_system->delete_empty_directory(at(L"moved")), RC_OK);
  EXPECT_FALSE(fs::exists(card / "moved"));
}

TEST_P(Contract, AMoveThatFailsOrGoesNowhereKeepsEveryFile) {
  // Source and target are the same file here and in the rename that follows. Clearing the target
  // first would destroy the only copy; the file also keeps its old spelling.
  EXPECT_EQ(file_system->move_file(at(L"maps\\a.cdt"), at(L"MAPS")), RC_OK);
  EXPECT_EQ(file_system->rename_file(at(L"maps\\a.cdt"), L"A.CDT", true), RC_OK);
  // The source is missing but the target, top in the root, exists. It must not be removed before
  // the source is known to be there; the same goes for the rename below.
  EXPECT_EQ(file_system->move_file(at(L"none\\top"), file_system->root_path()),
            RC_FILE_SYSTEM_FAILED);
  EXPECT_EQ(file_system->rename_file(at(L"none"), L"top", true), RC_FILE_SYSTEM_FAILED);
  EXPECT_EQ(file_system->move_folder(at(L"maps\\sub\\deep"), at(L"maps")), RC_FILE_SYSTEM_FAILED);
  EXPECT_FILES(read_files(card), kTree);
}

TEST_P(Contract, NoPathReachesOutsideTheRoot) {
  // card2 lies beside the card, and its path begins with the card's path, so a bare comparison of
  // prefixes would accept root_path() + L"2".
  write_file("card2/victim", "safe");
  const Files before = read_files(".");
  for (const std::wstring& folder :
       {at(L"..\\card2"), at(L"maps/../../card2"), file_system->root_path() + L"2",
        std::wstring(L"card2"), std::wstring(L"\\\\C:"), std::wstring()}) {
    const std::wstring file = path_combine(folder, L"victim");
    std::vector<char> bytes;
    // The elements of a braced list are evaluated from left to right, so the calls run in this
    // order. Each must fail by itself, and the comparison of the whole working directory
    // afterwards shows that none had a side effect.
    EXPECT_THAT((std::vector{write(file, "hit"), file_system->read_file(file, bytes),
                             file_system->delete_file(file), file_system->delete_directory(folder),
                             file_system->create_directory(folder + L"\\new"),
                             file_system->copy_to_device(wide_path(card / "top"), folder),
                             file_system->move_file(at(L"top"), folder),
                             file_system->move_folder(at(L"maps"), folder + L"\\m"),
                             file_system->rename_file(at(L"top"), L"..\\card2\\victim", true)}),
                testing::Each(testing::Ne(RC_OK)))
        << folder;
  }
  EXPECT_FILES(read_files("."), before);
}

TEST_F(FileSystemTest, LinksAreNeverFollowed) {
  open_folder();
  write_file("outside/victim", "safe");
  // One link stands for a folder and one for a file, because a path can meet a link halfway or at
  // its end.
  fs::create_directory_symlink(fs::absolute("outside"), card / "Maps/link");
  fs::create_symlink(fs::absolute("outside/victim"), card / "Maps/victim");
  std::vector<char> bytes;
  EXPECT_EQ(write(at(L"maps\\link\\victim"), "hit"), RC_CREATE_FAILED);
  EXPECT_EQ(write(at(L"maps\\victim"), "hit"), RC_CREATE_FAILED);
  EXPECT_EQ(file_system->read_file(at(L"maps\\victim"), bytes), RC_FILE_SYSTEM_FAILED);
  EXPECT_EQ(file_system->delete_file(at(L"maps\\link\\victim")), RC_FILE_SYSTEM_FAILED);
  // The link itself is there, and what lies behind it is not looked up, so neither path is
  // reported as missing.
  EXPECT_FALSE(file_system->is_absent(at(L"maps\\link")) ||
               file_system->is_absent(at(L"maps\\link\\victim")));
  // Deleting the tree removes the links as entries; the victim they lead to must survive.
  EXPECT_EQ(file_system->delete_directory(at(L"maps")), RC_OK);
  EXPECT_FALSE(fs::exists(card / "Maps"));
  EXPECT_FILES(read_files("outside"), {{"victim", "safe"}});
}

TEST_F(FileSystemTest, HiddenNamesAndTheLeftoverOfAKilledRunAreNotContent) {
  // caf\xE9 is not valid UTF-8, so its name has to survive the way to a wide path and back for the
  // writes below to reach the same file.
  replace_card({{"d/.halvane-partial", "half"},
                {"d/.file", "1"},
                {"d/.folder/x", "1"},
                {"d/caf\xE9", "12"},
                {"d/Ä", "1"}});
  open_folder();
  const std::vector<std::wstring> paths = list(L"d");
  // The three are .file, caf\xE9 and Ä; neither .folder nor the leftover is listed. The size below
  // counts only 2 + 1 bytes, for caf\xE9 and Ä, so .file is listed but not measured.
  EXPECT_EQ(paths.size(), 3u);
  EXPECT_EQ(FileEntry(*file_system, at(L"d"), true).size(), 3u);
  EXPECT_FALSE(file_system->directory_exists(at(L"d\\")));
  for (const std::wstring& path : paths) EXPECT_EQ(write(path, "new"), RC_OK);
  // Matching ä to Ä shows that case is ignored beyond ASCII too.
  EXPECT_EQ(write(at(L"d\\ä"), "newer"), RC_OK);
  EXPECT_EQ(write(at(L"d\\ä"), "x", false), RC_FAILED);
  // The leftover is expected to be gone by now, while .folder and its content are untouched.
  EXPECT_FILES(read_files(card),
               {{"d/.file", "new"}, {"d/.folder/x", "1"}, {"d/caf\xE9", "new"}, {"d/Ä", "newer"}});
}

TEST_F(FileSystemTest, AStagedFileIsHiddenUntilPublishedAndTheLeftoversOfAKilledRunGo) {
  open_folder();
  // Builds the callback that stage_file() calls with a block writer; it hands over all its bytes
  // in one block and passes on the writer's result.
  const auto content = [](std::string bytes) {
    return [bytes](const WriteBlock& write) { return write(bytes); };
  };
  std::unique_ptr<StagedFile> staged;
  ASSERT_EQ(file_system->stage_file(at(L"maps\\A.CDT"), nullptr, content("new"), staged), RC_OK);
  ASSERT_NE(staged, nullptr);
  EXPECT_EQ(list(L"Maps"), (std::vector<std::wstring>{at(L"Maps\\a.cdt"), at(L"Maps\\Sub\\")}));
  EXPECT_EQ(read_file(card / "Maps/a.cdt"), "aa");
  ASSERT_EQ(file_system->publish_file(*staged), RC_OK);
  EXPECT_EQ(read_file(card / "Maps/a.cdt"), "new");

  // While an item is stored, the card's own files are still written beside the staged ones.
  {
    StagedFiles item(*file_system);
    ASSERT_EQ(item.stage(at(L"Top"), nullptr, content("staged")), RC_OK);
    EXPECT_EQ(write(at(L"beside"), "written"), RC_OK);
    EXPECT_EQ(item.publish(), RC_OK);
  }
  EXPECT_EQ(read_file(card / "top"), "staged");
  EXPECT_EQ(read_file(card / "beside"), "written");
  ASSERT_EQ(write(at(L"top"), "t"), RC_OK);
  fs::remove(card / "beside");

  // A file that the size rule keeps is not written at all.
  staged.reset();
  // The rule is given a size and answers whether the present file may stay. Success with a null
  // `staged` therefore means that there is nothing to publish.
  const auto keep_any = [](std::uint64_t) { return true; };
  EXPECT_EQ(file_system->stage_file(at(L"top"), keep_any, content("x"), staged), RC_OK);
  EXPECT_EQ(staged, nullptr);

  // What a killed run left, and a list of its folders that a hostile card has changed.
  ASSERT_EQ(file_system->stage_file(at(L"Maps\\Sub\\b.cdt"), nullptr, content("b"), staged), RC_OK);
  write_file("outside/.halvane-partial-1-1", "not ours");
  fs::create_directory_symlink(fs::absolute("outside"), card / "Maps/link");
  // The list names one folder per line, relative to the root. One added line climbs out of the
  // card and the other leads through a link, so following either would delete the file in outside.
  std::ofstream(card / ".halvane-partial-folders", std::ios::app) << "../outside\nMaps/link\n";
  // The new object knows nothing of the file staged above and has to find it through the list on
  // the card.
  file_system = std::make_unique<FileSystemWin>(wide_path(card));
  file_system->remove_leftovers();
  EXPECT_FILES(read_files(card), merged(kTree, {{"Maps/a.cdt", "new"}}));
  EXPECT_FILES(read_files("outside"), {{".halvane-partial-1-1", "not ours"}});
}

TEST_F(FileSystemTest, AFolderWhoseLeftoversCannotBeRemovedNowStaysInTheListForTheNextRun) {
  const Files leftovers = {
      {"Maps/.halvane-partial-9-1", "x"},
      {"Maps/Sub/.halvane-partial-9-2", "y"},
      {".halvane-partial-folders", "Maps\nMaps/Sub\nMaps\n../outside\nnone\n"}};
  replace_card(merged(kTree, leftovers));
  open_folder();

  // A cancel ends the cleanup before it begins.
  cancel_flag.set();
  file_system->remove_leftovers();
  cancel_flag.reset();
  EXPECT_FILES(read_files(card), merged(kTree, leftovers));

  // With two descriptors, the root and the list can be read, but no folder can be listed.
  {
    // The limit ends with this block, because reading the card for the comparison needs
    // descriptors again.
    const DescriptorLimit limit(2);
    file_system->remove_leftovers();
  }
  EXPECT_FILES(read_files(card), merged(merged(kTree, leftovers),
                                        {{".halvane-partial-folders", "Maps\nMaps/Sub\n"}}));

  // With descriptors available, both folders are cleaned and the list itself is removed as well.
  file_system->remove_leftovers();
  EXPECT_FILES(read_files(card), kTree);
}

TEST_F(FileSystemTest, ADriveFailsAsOneWhenTheProcessRunsOutOfDescriptorsAndIsNotTakenForGone) {
  open_folder();
  const DescriptorLimit limit(0);
  // Being unable to open the root is no proof that the drive has gone.
  EXPECT_FALSE(file_system->has_vanished());
  EXPECT_EQ(write(at(L"top"), "new"), RC_CREATE_FAILED);
  EXPECT_EQ(file_system->flush(), RC_FILE_SYSTEM_FAILED);
}

TEST_F(FileSystemTest, TheBaseOperationsWorkFromThePrimitiveOnes) {
  // Sends the moves to the implementations in FileSystem, which the virtual calls on a
  // FileSystemWin would not reach.
  struct Plain : FileSystemWin {
    using FileSystemWin::FileSystemWin;
    int move_file(const std::wstring& path, const std::wstring& folder) override {
      return FileSystem::move_file(path, folder);
    }
    int move_folder(const std::wstring& from, const std::wstring& to) override {
      return FileSystem::move_folder(from, to);
    }
  };
  file_system = std::make_unique<Plain>(wide_path(card));
  std::uint64_t size = 0;
  // The qualified name switches off virtual dispatch, so this too runs the version of the base
  // class.
  EXPECT_EQ(file_system->FileSystem::get_directory_size(at(L"Maps"), size), RC_OK);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(file_system->move_file(at(L"Maps"), at(L"x")), RC_FAILED);
  EXPECT_EQ(file_system->move_file(at(L"top"), at(L"")), RC_OK);
  EXPECT_EQ(file_system->move_folder(at(L"Maps"), at(L"x")), RC_OK);
  // The base version moves the content and leaves the emptied source folder behind.
  EXPECT_TRUE(fs::is_empty(card / "Maps"));
  EXPECT_FILES(
      read_files(card),
      {{"x/a.cdt", "aa"}, {"x/Sub/b.cdt", "bbb"}, {"x/Sub/Deep/é.cdt", "e"}, {"top", "t"}});
}

TEST_F(FileSystemTest, APhoneIsAskedForItsFreeSpaceOnlyAfterAChange) {
  open_phone_memory();
  const std::uint64_t free = file_system->free_space_bytes();
  EXPECT_EQ(free, file_system->total_space_bytes() - 7);
  write_file(card / "by the phone", "12345");
  // The 5 bytes did not go through this file system, so the value remembered from the first
  // question still stands.
  EXPECT_EQ(file_system->free_space_bytes(), free);
  EXPECT_EQ(write(at(L"by us"), "1"), RC_OK);
  // Our own write makes it ask again, and the answer now includes both files: 5 + 1 = 6 bytes
  // less.
  EXPECT_EQ(file_system->free_space_bytes(), free - 6);
}

TEST_F(FileSystemTest, APhonesFailuresBecomeResultsAndReleaseEverything) {
  open_phone_memory();
  std::vector<std::wstring> names;
  EXPECT_EQ(file_system->get_installed_applications(names), RC_OK);
  EXPECT_THAT(names, ElementsAre(L"Maps"));

  // Each failure hits a different phone call. Writing, creating and deleting report
  // RC_FILE_SYSTEM_FAILED, while a listing reports RC_FAILED, as it does for a missing folder.
  world.fail("LYNAAllocFileDataMemory", tandrel::kConnectionLost);
  EXPECT_EQ(write(at(L"top"), "new"), RC_FILE_SYSTEM_FAILED);
  world.fail("LYNAFindNextFile", tandrel::kConnectionLost);
  EXPECT_EQ(file_system->root().files(names), RC_FAILED);
  world.fail("LYNAGetFolderInfo", tandrel::kConnectionLost);
  EXPECT_EQ(file_system->create_directory(at(L"a\\b")), RC_FILE_SYSTEM_FAILED);
  world.fail("LYNAOpenFS", tandrel::kConnectionLost);
  EXPECT_EQ(file_system->delete_file(at(L"top")), RC_FILE_SYSTEM_FAILED);
  EXPECT_FILES(read_files(card), kTree);
}

}  // namespace
}  // namespace Halvane
