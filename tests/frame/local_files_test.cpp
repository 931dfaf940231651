/*
 * Checks the local folder helpers: creating folders whatever the case, refusing a temporary folder
 * that others could use, and keeping jobs apart.
 */
#include "frame/local_files.h"

#include <unistd.h>

#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;

TEST(LocalFiles, APlainFileIsNotTakenForTheFolderOfItsName) {
  write_file("taken", "file");
  EXPECT_EQ(platform_create_directory(L"taken"), RC_CREATE_FAILED);
  // A name too long for the system is a different failure from a name that is taken.
  EXPECT_EQ(platform_create_directory(std::wstring(5000, L'x')), RC_FAILED);
  EXPECT_EQ(platform_create_directory(L"a\\b"), RC_OK);
  // Finds the existing a/b, so no second tree appears.
  EXPECT_EQ(platform_create_directory(L"A\\B"), RC_OK);
  EXPECT_TRUE(fs::is_directory("a/b"));
  EXPECT_FALSE(fs::exists("A"));
}

TEST(LocalFiles, TheTemporaryFolderIsRefusedUnlessItIsOursAlone) {
  const fs::path folder = fs::absolute("tmp") / ("halvane-" + std::to_string(geteuid()));
  std::wstring path;
  ASSERT_EQ(platform_get_temp_directory(L"download_temp", path), RC_OK);
  EXPECT_TRUE(fs::is_directory(folder / "download_temp"));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

  fs::permissions(folder, fs::perms::all);
  EXPECT_EQ(platform_get_temp_directory(L"download_temp", path), RC_FAILED);
  // The permissions are put right again so that the link alone can be the reason for the second
  // refusal.
  fs::permissions(folder, fs::perms::owner_all);
  fs::rename(folder, "elsewhere");
  fs::create_directory_symlink(fs::absolute("elsewhere"), folder);
  EXPECT_EQ(platform_get_temp_directory(L"download_temp", path), RC_FAILED);
}

TEST(LocalFiles, TwoJobsNeverShareAWorkingFolder) {
  WorkingFolder first;
  ASSERT_EQ(first.create_temporary(L"download_temp"), RC_OK);
  EXPECT_THAT(to_string(first.path()), testing::EndsWith("download_temp"));
  ASSERT_EQ(platform_create_directory(first.path() + L"\\unzip"), RC_OK);
  {
    WorkingFolder second;
    // Both ask for the same name while the first is in use. Whatever the second cleans up when it
    // goes, the first's unzip folder must still be there to delete.
    EXPECT_EQ(second.create_temporary(L"download_temp"), RC_OK);
  }
  EXPECT_EQ(platform_delete_directory(first.path() + L"\\unzip"), RC_OK);
}

}  // namespace
}  // namespace Halvane
