/*
 * Checks how the small files that describe a card are read, corrected and written back: the quota
 * file, the config file with version and cache size, and the list of city indexes. The tests work
 * on an ordinary folder named card, build an object from files placed there, change it, and
 * compare the exact bytes that result. Renaming the folder away makes writing fail, which shows
 * that a change is kept until it can be stored.
 */
#include "content/card/city_index_manager.h"
#include "content/card/map_settings.h"
#include "devices/filesystem/file_system_win.h"
#include "frame/exceptions.h"
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;

class Card : public testing::Test {
 protected:
  Card() { fs::create_directory("card"); }

  // Replaces the whole card and the file system object. The reference returned by an earlier call
  // is dead after this, so objects built on it must not be used again.
  FileSystem& with_files(const Files& files) {
    fs::remove_all("card");
    write_files("card", files);
    return file_system.emplace(L"card");
  }

  std::optional<QuotaFile> read_quota(const std::string& text) {
    return QuotaFile::find_quota_file(with_files({{"qf", text}}));
  }

  std::optional<FileSystemWin> file_system;
};

TEST_F(Card, ANewQuotaFileHasTheDefaultsInTheirOrder) {
  // The card has no quota file, so what is written consists of defaults apart from the client id.
  // The exact text pins the order of the keys.
  QuotaFile file(with_files({{"other", ""}}));
  file.client_id = L"trxmaps3.0";
  ASSERT_TRUE(file.write());
  EXPECT_EQ(read_file("card/qf"),
            "format:QF\nclient_id:trxmaps3.0\nvoice_mode:Tamsel\nquota:6291456\ndiskcache:"
            "cities\\diskcache\n"
            "voicefiles:cities\ncachedats:cities\nlanguageID:10\nttffiles:cities\nclient_version:1."
            "2.0.0\n");
}

TEST_F(Card, EveryFormOfQuotaFileIsRewrittenInTheKeyValueForm) {
  // These keys are written even when they have no value. Others, such as ttffiles and
  // client_version, appear only when there is something to write.
  const std::string bare = "voice_mode:\nquota:100\ndiskcache:\nvoicefiles:\ncachedats:\n";
  // The bytes \xE9 and \xFF are not valid UTF-8 and "b 1 " ends in a blank; both must come back
  // unchanged.
  const std::string foreign =
      quota_file({{"map_version", "caf\xE9 \xFF"}, {"voicefiles", "Töne"}, {"build", "b 1 "}});
  // Each pair is a file before and after rewriting. In the second, the later quota wins, the
  // unknown key goes, and E:\fonts loses its drive. In the fourth, the short version 1.2 becomes
  // 1.3.17.0. The last two are the form with a semicolon, which implies client R27: maps\diskcache
  // gives the voice folder maps, while private\20001f66\dc gives private\20001f66\settings.
  const std::pair<std::string, std::string> cases[] = {
      {foreign, foreign},
      {"quota:1\r\nformat:QF\r\nunknown:x\r\nclient_id:x\r\nquota:  100\r\nttffiles:E:\\fonts",
       "format:QF\nclient_id:x\n" + bare + "ttffiles:fonts\n"},
      {"format:QF\nclient_id:TRXMAPS3.0\nquota:100\n", "format:QF\nclient_id:TRXMAPS3.0\n" + bare},
      {"format:QF\nclient_id:TRXMAPS3.0\nquota:100\nclient_version:1.2\n",
       "format:QF\nclient_id:TRXMAPS3.0\n" + bare + "client_version:1.3.17.0\n"},
      {"100;maps\\\\diskcache",
       "format:QF\nclient_id:R27\nvoice_mode:\nquota:100\ndiskcache:maps\\diskcache\nvoicefiles:"
       "maps\ncachedats:\n"},
      {"100;private\\20001f66\\dc\n",
       "format:QF\nclient_id:R27\nvoice_mode:\nquota:100\ndiskcache:"
       "private\\20001f66\\dc\nvoicefiles:private\\20001f66\\settings\ncachedats:\n"}};
  for (const auto& [before, after] : cases) {
    const auto file = read_quota(before);
    ASSERT_TRUE(file && file->write()) << before;
    EXPECT_EQ(read_file("card/qf"), after);
  }
}

TEST_F(Card, AQuotaFileThatIsMalformedOrClimbsOutIsUnreadable) {
  // Each change spoils one value of an otherwise valid file. Several would leave the card only
  // after tidying: ".\r." is ".." without its carriage return, a/../../x climbs one level above
  // the root, and E:\F:\.. still has a drive in front after the first is removed.
  for (const Attributes& change : std::vector<Attributes>{{{"format", "qf"}},
                                                          {{"diskcache", ".\r."}},
                                                          {{"client_id", ""}},
                                                          {{"quota", "many"}},
                                                          {{"client_version", "1.2.x.0"}},
                                                          {{"diskcache", "..\\x"}},
                                                          {{"voicefiles", "a/../../x"}},
                                                          {{"ttffiles", "E:\\.."}},
                                                          {{"ttffiles", "E:\\F:\\.."}}}) {
    EXPECT_FALSE(read_quota(quota_file(change))) << change.begin()->first;
  }
  EXPECT_FALSE(read_quota("100;..\\diskcache"));
  EXPECT_FALSE(read_quota("100; \\.."));
}

TEST_F(Card, TheFirstReadableQuotaFileCountsInAnyCase) {
  const auto found =
      QuotaFile::find_quota_file(with_files({{"Private/20001F63/diskcache/qf", "damaged"},
                                             {"Private/20001F63/QF", quota_file({{"quota", "2"}})},
                                             {"qf", quota_file({{"quota", "3"}})}}));
  EXPECT_EQ(found.value().quota, 2u);
}

TEST_F(Card, TheConfigFileIsReadInBothFormsAndWrittenOnlyAfterAChange) {
  const std::string current = config_file({1, 2, 3, 0}, 5'000'000'000);
  // The older form shares the first 20 bytes and differs in how the size follows.
  const std::string older = current.substr(0, 20) + wire::number(5000);
  EXPECT_EQ(ConfigFile(with_files({{"c", current + "more"}}), L"card\\c").diskcache_size(),
            5'000'000'000u);
  // A file cut at either length matches neither form and is refused, while the surplus "more"
  // above is ignored.
  for (const std::size_t size : {23, 28}) {
    EXPECT_THROW(ConfigFile(with_files({{"c", current.substr(0, size)}}), L"card\\c"),
                 PhoneDriveInvalidException);
  }

  ConfigFile file(with_files({{"c", older}}), L"card\\c");
  EXPECT_EQ(file.set_version(VersionInfo::FromString(L"1.2.3")), RC_OK);
  EXPECT_EQ(file.set_diskcache_size(5000), RC_OK);
  EXPECT_EQ(read_file("card/c"), older);
  // 5,000,000,000 does not fit into 32 bits, and this real change rewrites the file in the newer
  // form.
  EXPECT_EQ(file.set_diskcache_size(5'000'000'000), RC_OK);
  EXPECT_EQ(read_file("card/c"), current);
}

TEST_F(Card, OnlyOneClientVersionGetsAMissingConfigFileMade) {
  EXPECT_THROW(MapSettings(with_files({{"qf", quota_file()}})), PhoneDriveInvalidException);
  const MapSettings settings(with_files({{"qf", quota_file({{"client_version", "1.3.15.0"}})}}));
  EXPECT_EQ(read_file("card/cities/diskcache/config.cfg"), config_file({0, 1, 18, 0}));
}

TEST_F(Card, VersionsAndTheLanguageAreSpelledAsTheServerWantsThem) {
  // The third value joins the short version, the full version and the language with blanks. By
  // default a zero at the end is dropped only from the short one, for R27 from both, and
  // trxmaps1.2 adds an h. An empty language leaves just the last blank.
  const std::tuple<Attributes, Version, std::wstring> cases[] = {
      {{}, {0, 1, 18, 0}, L"0.1.18 0.1.18.0 l01"},
      {{{"client_id", "trxmaps1.2"}, {"client_version", ""}, {"languageID", "10"}},
       {1, 0, 5, 2},
       L"1.0.5.2h 1.0.5.2h l10"},
      {{{"client_id", "R27"}, {"client_version", ""}, {"languageID", ""}},
       {1, 0, 5, 0},
       L"1.0.5 1.0.5 "}};
  for (const auto& [quota, version, spelled] : cases) {
    const MapSettings settings(with_files(blank_card(quota, version)));
    EXPECT_EQ(settings.maps_version_string() + L" " + settings.maps_version() + L" " +
                  settings.language_id(),
              spelled);
  }
}

TEST_F(Card, ASettingThatCouldNotBeWrittenIsWrittenByTheNextAttempt) {
  MapSettings settings(with_files(blank_card()));
  const VersionInfo version(1, 4, 0, 0);
  fs::rename("card", "away");
  // The new version is already held in memory although writing it failed. The second attempt must
  // therefore not take the equal value as a reason to skip the file.
  EXPECT_NE(settings.set_maps_version(version), RC_OK);
  EXPECT_EQ(settings.server_map_version(), L"1.4.0");
  EXPECT_FALSE(settings.update_qf(version, L"", L"Build:x\ndiskcache:y"));
  fs::rename("away", "card");
  EXPECT_EQ(settings.set_maps_version(version), RC_OK);
  EXPECT_TRUE(settings.update_qf(version, L"", L"Build:x\ndiskcache:y"));
  // The line break in the text is removed, so "diskcache:y" becomes part of the build value and
  // cannot set a key of its own.
  EXPECT_EQ(read_files("card"),
            blank_card({{"client_version", "1.4.0.0"}, {"build", "xdiskcache:y"}}, {1, 4, 0, 0}));
}

TEST_F(Card, AnInstalledVersionThatTheClientIdOnlyImpliedIsRecordedByTheNextWrite) {
  MapSettings settings(with_files(blank_card({{"client_version", ""}})));
  EXPECT_TRUE(settings.update_qf(VersionInfo(1, 3, 17, 0), L"", L""));
  EXPECT_EQ(read_file("card/qf"), quota_file({{"client_version", ""}}));
  EXPECT_TRUE(settings.set_voice_folder(L"voices"));
  EXPECT_EQ(read_file("card/qf"), quota_file({{"voicefiles", "voices"}}));
}

TEST_F(Card, TheCityIndexListKeepsItsEntriesAndStaysModifiedUntilItIsWritten) {
  const std::string list = "cities/Gridhaven/cityindex.xml";
  with_files(
      merged(blank_card(),
             {{list, "<cityindexlist><cityindex name='A &amp; B' id='9'/></cityindexlist>"}}))
      .initialize_mapsettings();
  {
    CityIndexManager manager(*file_system);
    EXPECT_TRUE(manager.has_cityindex(9));
    const URLInfo index(L"Köln", L"", L"1.0", L"", L"", L"", L"", 0, 0, 5, 0, 0, {});
    // Only the folder below ClientIndex is recorded, without the file name: a and b give de\sub
    // once, and top gives an empty name.
    for (const std::wstring file : {L"de\\sub\\a", L"de\\sub\\b", L"top"}) {
      manager.add_folder(index, L"card\\cities\\diskcache\\ClientIndex\\" + file);
    }
    fs::rename("card", "away");
    EXPECT_FALSE(manager.save());
    // No further save() follows, so the list is written when the manager goes out of scope, which
    // works again now that the card is back.
    fs::rename("away", "card");
  }
  EXPECT_EQ(read_file("card/" + list), R"(<?xml version="1.0" encoding="ASCII" ?>
<cityindexlist>
    <cityindex name="Köln" version="1.0" id="5">
        <folder name="" />
        <folder name="de\sub" />
    </cityindex>
    <cityindex name="A &amp; B" version="" id="9" />
</cityindexlist>
)");
  EXPECT_TRUE(CityIndexManager(*file_system).has_cityindex(5));
}

TEST_F(Card, ACityIndexListThatCouldNotBeReadIsWrittenWithAllItListsOnceItCanBe) {
  const std::string list = "card/cities/Gridhaven/cityindex.xml";
  with_files(blank_card()).initialize_mapsettings();
  // A folder in place of the list makes both reading and writing fail, so the added index has to
  // wait in memory.
  fs::create_directories(list);
  CityIndexManager manager(*file_system);
  const URLInfo index(L"Neu", L"", L"2.0", L"", L"", L"", L"", 0, 0, 5, 0, 0, {});
  manager.add_folder(index, L"card\\cities\\diskcache\\ClientIndex\\fr\\a");
  EXPECT_FALSE(manager.save());

  fs::remove(list);
  write_file(list,
             "<cityindexlist><cityindex name='Alt' version='1.0' id='5'><folder name='de'/>"
             "</cityindex><cityindex id='7'/></cityindexlist>");
  // This save reads the list that can now be opened and adds to it. For id 5 the name and version
  // on the card, Alt and 1.0, win over Neu and 2.0; the folder fr joins de, and id 7 is kept.
  ASSERT_TRUE(manager.save());
  EXPECT_EQ(read_file(list), R"(<?xml version="1.0" encoding="ASCII" ?>
<cityindexlist>
    <cityindex name="Alt" version="1.0" id="5">
        <folder name="de" />
        <folder name="fr" />
    </cityindex>
    <cityindex name="" version="" id="7" />
</cityindexlist>
)");
}

}  // namespace
}  // namespace Halvane
