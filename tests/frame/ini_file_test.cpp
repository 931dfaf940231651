/*
 * Checks how IniFile splits lines into keys and values, which lines it skips, and when the
 * caller's default is used.
 */
#include "frame/ini_file.h"

#include "support/harness.h"

namespace Halvane {
namespace {

TEST(IniFile, ReadsKeysInAnyCaseAndValuesUpToABlankOrQuote) {
  const IniFile settings(
      "LogFile=C:\\temp\\ä.log more\r\n"
      "spaced = value\n"
      "quoted=\"two words\" ignored\n"
      "open=\"to the end\n"
      "#a=1\n*b=1\n//c=1\n"
      "level=2\nlevel=4x\nflags=abc");
  // In "spaced = value" the blank before the sign belongs to the key and the one after it ends the
  // value at once. Hence "spaced" is unknown and "spaced " is empty.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"LOGFILE", L"C:\\temp\\ä.log"},
                                                             {L"spaced", L"none"},
                                                             {L"spaced ", L""},
                                                             {L"quoted", L"two words"},
                                                             {L"open", L"to the end"},
                                                             {L"#a", L"none"},
                                                             {L"*b", L"none"},
                                                             {L"//c", L"none"}};
  for (const auto& [key, value] : cases) EXPECT_EQ(settings.get_string(key, L"none"), value) << key;
  // The later of two equal keys wins, and 4x is read up to its first non-digit. A value without
  // digits gives 0; the default is for missing keys only.
  EXPECT_EQ(settings.get_int(L"level", 1), 4);
  EXPECT_EQ(settings.get_int(L"flags", 1), 0);
  EXPECT_EQ(settings.get_int(L"missing", 1), 1);
}

}  // namespace
}  // namespace Halvane
