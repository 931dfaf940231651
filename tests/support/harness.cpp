/*
 * Gives each test a folder and environment of its own, and turns what the library reports into
 * values that are easy to compare. A listener installed in main sets the folder up before the
 * fixture is constructed and removes it after the fixture is destroyed, so a fixture's relative
 * paths land inside it. The message queue outlives a single test: take_types, take_steps and
 * ServerTest drain it through take_messages, while await_message takes messages one by one until
 * its type comes.
 */
#include "support/harness.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace support {
namespace {

using namespace Halvane;

constexpr std::chrono::seconds kPatience{30};

class Sandbox : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    // In memory if possible, since the library syncs whole file systems.
    std::string name =
        (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : temporary_) / "halvane-test-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) std::abort();
    folder_ = name;
    fs::current_path(folder_);
    fs::create_directory("tmp");
    setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    setenv("TANDREL_CONFIG", (folder_ / "tandrel.conf").c_str(), 1);
    for (const char* variable :
         {"XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
          "KDE_FULL_SESSION", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
          "NO_PROXY"}) {
      unsetenv(variable);
    }
  }

  void OnTestEnd(const testing::TestInfo&) override {
    // The process must leave the folder first, or its working directory would be one that is gone.
    fs::current_path(start_);
    fs::remove_all(folder_);
  }

 private:
  const fs::path start_ = fs::current_path();
  // Read once, before the first test points TMPDIR into a folder that is later deleted.
  const fs::path temporary_ = fs::temp_directory_path();
  fs::path folder_;
};

// Drops the first four characters of the type's name and everything from the next underscore on,
// then adds the step. kSteps is indexed by ProgressType and must keep its order. Id 0 and RC_OK
// add nothing to the line.
std::string step_of(const Message& message) {
  constexpr const char* kSteps[] = {"PACKAGE_STARTED", "PACKAGE_FINISHED", "ITEM_STARTED",
                                    "ITEM_FINISHED", "..."};
  const std::string type = to_string(message.ToString()).substr(4);
  const auto progress = progress_of(message);
  if (!progress) return type;
  std::string step = type.substr(0, type.find('_')).append(" ").append(kSteps[progress->step]);
  if (progress->id != 0) step.append(" ").append(std::to_string(progress->id));
  if (progress->result != RC_OK) step.append(" result=").append(std::to_string(progress->result));
  return step;
}

}  // namespace

bool rerun_in_fresh_process() {
  const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
  // The filter leaves the new process one test, so there this ends the recursion and the test's
  // body runs.
  if (tests.test_to_run_count() == 1) return false;
  const testing::TestInfo& test = *tests.current_test_info();
  // The link is resolved here because /proc/self in the shell's command would mean another
  // process.
  EXPECT_TRUE(run("'" + fs::read_symlink("/proc/self/exe").string() +
                  "' --gtest_brief=1 --gtest_filter=" + test.test_suite_name() + "." +
                  test.name()));
  return true;
}

std::wstring wide_path(const fs::path& path) {
  return to_wstring(fs::absolute(path).string());
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

testing::AssertionResult same_files(const Files& actual, const Files& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure();
  for (const auto& [path, bytes] : merged(actual, expected)) {
    if (!actual.contains(path)) {
      failure << "\nmissing: " << path;
    } else if (!expected.contains(path) || actual.at(path) != bytes) {
      failure << (expected.contains(path) ? "\nwrong: " : "\nunexpected: ") << path;
    }
  }
  return failure;
}

std::optional<ProgressFields> progress_of(const Message& message) {
  ProgressFields f{};
  if (message.GetProgress(f.step, f.result, f.id, f.bytes1, f.percent1, f.bytes2, f.percent2) !=
      RC_OK)
    return std::nullopt;
  return f;
}

std::wstring dump(const Message& message) {
  // The marker would show up in the result if Dump appended to the text or left it alone.
  std::wstring text = L"to be replaced";
  message.Dump(text);
  return text;
}

PhoneDrive* find_drive(const std::wstring& home_path) {
  std::vector<Phone*> phones;
  get_phones(phones);
  for (const Phone* phone : phones) {
    for (PhoneDrive* drive : phone->drives()) {
      if (drive->home_path() == home_path) return drive;
    }
  }
  return nullptr;
}

std::vector<Message> take_messages() {
  // Posted first so that the loop below has an end to run into: it stops at MSG_FINISH, which is
  // not returned, or at the first result other than RC_OK.
  post_quit_message();
  std::vector<Message> messages;
  for (Message message; get_message(message, 0) == RC_OK && message.Type() != MSG_FINISH;)
    messages.push_back(message);
  return messages;
}

std::vector<std::string> take_types() {
  std::vector<std::string> types;
  for (const Message& message : take_messages()) {
    Phone* phone = nullptr;
    PhoneDrive* drive = nullptr;
    static_cast<void>(message.GetPhone(phone));
    static_cast<void>(message.GetPhoneDrive(drive));
    types.push_back(to_string(message.ToString()) + (phone || drive ? "+" : ""));
  }
  return types;
}

std::vector<std::string> take_steps() {
  std::vector<std::string> steps;
  for (const Message& message : take_messages()) {
    const std::string step = step_of(message);
    // Only progress lines merge, and only with an equal neighbour: two items that report in turn,
    // 121 122 121, still give three lines. Other repeats stay, so that a message sent twice is
    // noticed.
    if (steps.empty() || steps.back() != step || step.find("...") == std::string::npos)
      steps.push_back(step);
  }
  return steps;
}

Message await_message(MessageType type) {
  Message message;
  do {
    // The limit of 30000 ms holds for each message, not for the whole wait. MSG_NOTHING ends the
    // loop as well; the check below then records a failure, and the caller still gets that
    // message.
    get_message(message, std::chrono::milliseconds(kPatience).count());
  } while (message.Type() != type && message.Type() != MSG_NOTHING);
  EXPECT_EQ(message.Type(), type);
  return message;
}

PhoneDrive* await_drive(MessageType type) {
  PhoneDrive* drive = nullptr;
  await_message(type).GetPhoneDrive(drive);
  return drive;
}

std::string outline(const std::vector<DownloadItem>& items) {
  std::string text;
  for (const DownloadItem& item : items) {
    text.append(text.empty() ? "" : " ").append(std::to_string(item.id()));
    if (!item.sub_items().empty()) text.append("(").append(outline(item.sub_items())).append(")");
  }
  return text;
}

ServerTest::ServerTest() {
  serve_sample_content(server);
  write_files(card, blank_card());
  set_server_root(server.root());
  reset_cancel();
  take_messages();
}

// This body runs before the members are destroyed, so the server still answers while the library
// shuts down. Draining the queue keeps this test's messages out of the next one.
ServerTest::~ServerTest() {
  EXPECT_EQ(finalize(), RC_OK);
  reset_cancel();
  take_messages();
}

int ServerTest::select_card() {
  drive = KWCreatePhoneDrive(L"http://", wide_path(card));
  const int result = drive == nullptr ? RC_INVALID_DRIVE : select_phone_drive(drive->id());
  take_messages();
  return result;
}

void ServerTest::replace_card(const Files& files) {
  // Old files that the new set lacks must not survive. With an empty set the card's folder itself
  // is gone afterwards.
  fs::remove_all(card);
  write_files(card, files);
}

ServerTest::Ids ServerTest::regions() {
  Ids ids;
  EXPECT_EQ(GetRegionList(ids), RC_OK);
  return ids;
}

std::vector<VoiceItem> ServerTest::voices() {
  std::vector<VoiceItem> listed;
  EXPECT_EQ(GetVoicesList(listed), RC_OK);
  // Sorted so that tests do not depend on the order in which the library lists voices.
  std::ranges::sort(listed, {}, &VoiceItem::path);
  return listed;
}

}  // namespace support

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  // googletest takes ownership of the listener and deletes it.
  testing::UnitTest::GetInstance()->listeners().Append(new support::Sandbox);
  return RUN_ALL_TESTS();
}
