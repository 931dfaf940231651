/*
 * Checks two kinds of version: a dotted one of up to four parts, and one that adds year, week and
 * build to it. Both are tested for what they read, what they print and how they are ordered.
 */
#include "frame/versions.h"

#include "frame/exceptions.h"
#include "support/harness.h"

namespace Halvane {
namespace {

TEST(VersionInfo, PrintsTheSetPartsAndComparesUnsetOnesAsZero) {
  const auto version = VersionInfo::FromString;
  EXPECT_EQ(version(L"1..3").ToString(), L"1.3");
  EXPECT_EQ(version(L"1.2.3.4.x").ToString(), L"1.2.3.4");
  // 255 marks an unset part. Such parts are skipped wherever they stand, so the third part is
  // printed right after the first.
  EXPECT_EQ(VersionInfo(1, 255, 2, 255).ToString(), L"1.2");
  EXPECT_EQ(version(L"").ToString(), L"");
  EXPECT_THROW(version(L"1.x"), ConversionFailedException);

  // The fifth number plays no part in the comparison.
  EXPECT_EQ(version(L"1.3"), VersionInfo(1, 3, 0, 0, 9));
  EXPECT_LT(version(L"1.3.0.0"), version(L"1.10"));
  EXPECT_GT(version(L"1.3.0.1"), version(L"1.3"));
}

TEST(MapsappVersionInfo, ReadsItsBuildFromThreeWords) {
  // Printed as week/year. The word 09wk45 gives year 9 and week 45, and b123 gives build 123.
  // Without a readable year it becomes 8, and an unreadable week or build becomes 0. Too few
  // words, or a first word of 20 letters, leave all three at 0.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Build:3.1 09wk45 b123 more", L"1.2 wk 45/9 b123"},
      {L"x wk45 b7", L"1.2 wk 45/8 b7"},
      {L"x yywkzz b", L"1.2 wk 0/8 b0"},
      {L"two words", L"1.2 wk 0/0 b0"},
      {L"a-word-of-20-letters 09wk45 b1", L"1.2 wk 0/0 b0"}};
  for (const auto& [text, printed] : cases) {
    MapsappVersionInfo version(VersionInfo::FromString(L"1.2"));
    const bool parsed = MapsappVersionInfo::parse_build_string(text, version);
    EXPECT_EQ(version.ToString(), printed);
    EXPECT_EQ(parsed, version.year != 0);
  }
}

TEST(MapsappVersionInfo, OrdersByVersionThenYearWeekAndBuild) {
  const VersionInfo version(1, 2, 0, 0);
  EXPECT_LT(MapsappVersionInfo(version, 8, 52, 9), MapsappVersionInfo(version, 9, 1, 1));
  EXPECT_GT(MapsappVersionInfo(version, 8, 13, 1), MapsappVersionInfo(version, 8, 12, 9));
  EXPECT_LT(MapsappVersionInfo(version, 9, 9, 9), MapsappVersionInfo(VersionInfo(1, 3, 0, 0)));
  EXPECT_EQ(MapsappVersionInfo(version), MapsappVersionInfo(version, 0, 0, 0));
}

}  // namespace
}  // namespace Halvane
