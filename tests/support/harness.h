#pragma once

// Each test starts in an empty folder of its own, which is also where the library finds its
// temporary folder, its settings and Tandrel's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "halvane/halvane.h"
#include "support/sample_content.h"

namespace support {

/// For tests of what a process sets up only once. Where other tests share the process, as they do
/// outside CTest, it runs the test in a new one.
#define IN_FRESH_PROCESS() \
  if (::support::rerun_in_fresh_process()) return
bool rerun_in_fresh_process();

/// The absolute path of something in the test's folder, as the library takes it.
std::wstring wide_path(const fs::path& path);

/// Waits for something that another thread brings about; false when it never does.
bool eventually(const std::function<bool()>& condition);

/// Names the files that differ, without printing their bytes.
testing::AssertionResult same_files(const Files& actual, const Files& expected);
#define EXPECT_FILES(...) EXPECT_TRUE(::support::same_files(__VA_ARGS__))

struct ProgressFields {
  Halvane::ProgressType step;
  int result;
  unsigned id;
  std::int64_t bytes1;
  double percent1;
  std::int64_t bytes2;
  double percent2;
};
/// Nothing for a message that is not about progress.
std::optional<ProgressFields> progress_of(const Halvane::Message& message);
std::wstring dump(const Halvane::Message& message);

/// The drive of an online phone that has this root, or null.
Halvane::PhoneDrive* find_drive(const std::wstring& home_path);

/// Empties the message queue.
std::vector<Halvane::Message> take_messages();
/// The same, each by the name of its type, with "+" behind those that name a phone or drive, which
/// it does not read: after finalize they are gone.
std::vector<std::string> take_types();
/// The same, each as a line such as "DOWNLOAD ITEM_FINISHED 121 result=9". A run of ITEM_PROGRESS
/// messages gives one line, with "..." for the step.
std::vector<std::string> take_steps();
/// Waits for the next message of a type and drops those before it.
Halvane::Message await_message(Halvane::MessageType type);
Halvane::PhoneDrive* await_drive(Halvane::MessageType type);

/// A catalog as "11(121 122)".
std::string outline(const std::vector<Halvane::DownloadItem>& items);

/// A test that talks to the sample server and has a blank card in the folder "card".
class ServerTest : public testing::Test {
 protected:
  using Fault = ContentServer::Fault;
  using Ids = std::vector<unsigned>;

  ServerTest();
  ~ServerTest() override;

  /// Makes the card a drive, selects it and empties the message queue. Answers the selection's
  /// result.
  int select_card();
  void replace_card(const Files& files);
  Files card_content() const { return content_of(read_files(card)); }
  static Ids regions();
  static std::vector<Halvane::VoiceItem> voices();

  ContentServer server;
  fs::path card = fs::absolute("card");
  Halvane::PhoneDrive* drive = nullptr;
};

}  // namespace support
