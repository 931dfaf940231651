#include <algorithm>
#include <sstream>

#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST(Log, HasTheSettingsScopesAndLinesThatTheSettingsFileAsksFor) {
  IN_FRESH_PROCESS();
  write_file("hvapi.ini", "tracelevel=4\nlogfile=ä.log\n");
  write_file("ä.log", "from the last run");
  {
    int result = 0;
    const TraceFn scope("Host::work", &result);
    Tracer::TraceInfo(L"%s has %I64d bytes", L"Köln", 12);
    Tracer::TraceError("%s", std::wstring(2000, L'é'));
    result = 9;
  }
  // The next run of the process adds to the log.
  finalize();
  Tracer::TraceError("after finalize");
  const std::string log = read_file("ä.log");
  EXPECT_THAT(log,
              testing::ContainsRegex(
                  "^[1-9][0-9]?\\.[1-9][0-9]?\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "
                  "\\([0-9]+\\) \\[Debug\\]    content of INI-File hvapi.ini:\n"));
  EXPECT_THAT(log, HasSubstr("   tracelevel = 4\n"));
  EXPECT_THAT(log, HasSubstr(">> enter Host::work\n"));
  EXPECT_THAT(log, HasSubstr(" [Info]     Köln has 12 bytes\n"));
  EXPECT_THAT(log, HasSubstr(" [Error]    " + to_string(std::wstring(1023, L'é')) + "\n"));
  EXPECT_THAT(log, testing::ContainsRegex("<< leave Host::work \\([0-9]+ ms\\) ret=9\n"));
  EXPECT_THAT(
      log, testing::ContainsRegex("finalize HVAPI finished\n.* \\[Error\\]    after finalize\n$"));
}

TEST(Log, TagsEveryLevelAndFollowsTheQueueAndTheCancelFlag) {
  IN_FRESH_PROCESS();
  write_file("hvapi.ini", "tracelevel=4\nlogfile=a.log\n");
  Tracer::TraceError("start");
  for (const int level : {-1, 0, 1, 2, 3, 4, 5})
    Tracer::Trace(static_cast<Tracer::TraceLevel>(level), "level %d", level);
  cancel_operation();
  Message message;
  ASSERT_EQ(post_quit_message(), RC_OK);
  ASSERT_EQ(get_message(message, 0), RC_OK);
  ASSERT_EQ(get_message(message, 1), RC_OK);

  // What follows the time and the thread id.
  std::vector<std::string> lines;
  std::istringstream log(read_file("a.log"));
  for (std::string line; std::getline(log, line);) lines.push_back(line.substr(line.find(')') + 1));
  lines.erase(lines.begin(), std::find(lines.begin(), lines.end(), " [Error]    start"));
  const auto leave = [](const std::string& name) {
    return testing::MatchesRegex(" \\[Debug\\]    << leave " + name + " \\([0-9]+ ms\\)");
  };
  EXPECT_THAT(lines,
              ElementsAre(" [Error]    start", " [???]      level -1", " [generic]  level 0",
                          " [Error]    level 1", " [Warning]  level 2", " [Info]     level 3",
                          " [Debug]    level 4", " [Debug]    >> enter Halvane::cancel_operation",
                          " [Debug]    >> enter Halvane::CancelFlag::set",
                          leave("Halvane::CancelFlag::set"), leave("Halvane::cancel_operation"),
                          " [Debug]    MessageQueue::push(MSG_FINISH )",
                          " [Debug]    get_message( ) called", " [Debug]    MessageQueue::pop()...",
                          " [Debug]    MessageQueue::pop(MSG_FINISH )",
                          " [Debug]    get_message( ) called", " [Debug]    MessageQueue::pop()...",
                          " [Info]     MessageQueue::pop(MSG_NOTHING ) time out"));
}

TEST(Log, KeepsToErrorsAndFlaggedLinesAtAnUnknownLevelAndCanAppend) {
  IN_FRESH_PROCESS();
  write_file("hvapi.ini", "tracelevel=7\ntraceflags=2\nclearlog=0\nlogfile=logs\\a.log\n");
  Tracer::TraceError("no folder yet");
  write_file("logs/a.log", "earlier\n");
  Tracer::TraceError("not tried again");
  Tracer::finalize();

  Tracer::TraceWarning("a warning");
  Tracer::TraceEx(1, "flag one");
  Tracer::TraceEx(2, "flag two");
  std::vector<unsigned> ids;
  EXPECT_EQ(GetRegionList(ids), RC_NO_DRIVE_SELECTED);
  EXPECT_EQ(delete_all_maps(), RC_NO_DRIVE_SELECTED);
  EXPECT_THAT(read_file("logs/a.log"),
              testing::MatchesRegex("earlier\n[^\n]* \\[generic\\]  flag two\n"
                                    "[^\n]* \\[Error\\]    no current drive was selected\n"));
}

TEST(Log, DescribesADriveMessageWhenItIsQueuedAndFinalizeDropsIt) {
  IN_FRESH_PROCESS();
  write_file("hvapi.ini", "tracelevel=4\nlogfile=a.log\n");
  write_files("card", blank_card());
  ASSERT_NE(KWCreatePhoneDrive(L"source", L"card"), nullptr);
  finalize();
  EXPECT_THAT(take_steps(), ElementsAre());
  EXPECT_THAT(read_file("a.log"), HasSubstr("MessageQueue::push(MSG_DRIVE_FOUND card)"));
}

TEST(Log, NeverShowsTheProxyPassword) {
  IN_FRESH_PROCESS();
  write_file("hvapi.ini", "tracelevel=4\nlogfile=a.log\ncurl_verbose=1\ntraceflags=1\n");
  ContentServer proxy;
  proxy.set_file("a.bin", noise(2000, 1));
  setenv("http_proxy", ("http://ada:s3cr%21t@127.0.0.1:" + std::to_string(proxy.port())).c_str(),
         1);

  std::wstring path;
  ASSERT_EQ(DownloadFile(L"http://files.invalid/files/a.bin", L".", 0, path), RC_OK);
  const std::string credentials = "YWRhOnMzY3IhdA==";
  EXPECT_EQ(proxy.requests("a.bin").at(0).headers["Proxy-Authorization"], "Basic " + credentials);
  const std::string log = read_file("a.log");
  EXPECT_THAT(log, HasSubstr("using proxy: http://ada:***@127.0.0.1"));
  EXPECT_THAT(log, HasSubstr("Proxy-Authorization: ***"));
  EXPECT_THAT(log, HasSubstr("(type=CURLINFO_DATA_IN):\n" + noise(509, 1) + "...\n"));
  EXPECT_THAT(log, HasSubstr("OnProgress dltotal:2000 dlnow:2000 ult:0 uln:0"));
  EXPECT_THAT(log, Not(testing::AnyOf(HasSubstr("s3cr"), HasSubstr(credentials))));
}

}  // namespace
}  // namespace Halvane
