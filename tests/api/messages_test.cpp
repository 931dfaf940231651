#include <future>
#include <thread>

#include "support/harness.h"

namespace Halvane {
namespace {

using support::dump;

TEST(Messages, AQuitMessageWakesAReaderThatWaitsWithoutLimit) {
  Message message;
  EXPECT_EQ(message.Result(), RC_FAILED);
  ASSERT_EQ(get_message(message, 5), RC_OK);
  EXPECT_EQ(message.Type(), MSG_NOTHING);
  EXPECT_EQ(message.Result(), RC_OK);

  auto reader = std::async(std::launch::async, [&] { return get_message(message, 0); });
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ASSERT_EQ(post_quit_message(), RC_OK);
  EXPECT_EQ(reader.get(), RC_OK);
  EXPECT_EQ(message.Type(), MSG_FINISH);
}

TEST(Messages, NoneIsLostOrDoubledWhenManyThreadsPostAndRead) {
  std::atomic<int> received = 0;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([] {
        for (int n = 0; n < 500; ++n) post_quit_message();
      });
      threads.emplace_back([&] {
        Message message;
        for (int n = 0; n < 500; ++n)
          received += get_message(message, 0) == RC_OK && message.Type() == MSG_FINISH;
      });
    }
  }
  EXPECT_EQ(received, 2000);
  Message message;
  get_message(message, 1);
  EXPECT_EQ(message.Type(), MSG_NOTHING);
}

TEST(Messages, DescribeThemselvesAndHandOutOnlyWhatTheirTypeHas) {
  Phone phone;
  phone.set_friendly_name(L"Ada");
  EXPECT_EQ(dump(Message(MSG_PHONE_LOST, &phone)), L"MSG_PHONE_LOST Ada");
  EXPECT_EQ(dump(Message(MSG_DRIVE_FOUND)), L"MSG_DRIVE_FOUND null");
  EXPECT_EQ(dump(Message(static_cast<MessageType>(13))), L"unknown ");
  EXPECT_EQ(dump(Message(MSG_UNZIP_PROGRESS, static_cast<ProgressType>(9), 2, 7, 5'000'000'000,
                         100.0 / 3, 0, 50)),
            L"MSG_UNZIP_PROGRESS type: ??? id: 7 result: 2 bytes1: 5000000000 percent1: 33.3333 "
            L"bytes2: 0 percent2: 50");

  Phone* found = nullptr;
  PhoneDrive* drive = nullptr;
  EXPECT_EQ(Message(MSG_PHONE_FOUND, &phone).GetPhone(found), RC_OK);
  EXPECT_EQ(found, &phone);
  EXPECT_EQ(Message(MSG_DRIVE_FOUND).GetPhone(found), RC_FAILED);
  EXPECT_EQ(Message(MSG_QUERYING_SERVER).GetPhoneDrive(drive), RC_FAILED);
  EXPECT_FALSE(support::progress_of(Message(MSG_FINISH)));
}

TEST(CancelFlag, StaysSetUntilItIsReset) {
  cancel_operation();
  EXPECT_EQ(PhoneDrive::CheckRC(RC_CREATE_FAILED, nullptr), RC_CANCELLED);
  EXPECT_EQ(PhoneDrive::CheckRC(RC_OK, nullptr), RC_CANCELLED);
  reset_cancel();
  EXPECT_EQ(PhoneDrive::CheckRC(RC_CREATE_FAILED, nullptr), RC_CREATE_FAILED);
}

TEST(Mutex, KeepsOthersOutUntilItsOwnerHasExitedAsOftenAsItEntered) {
  Mutex mutex;
  const Mutex::ScopedLock nothing(nullptr);
  mutex.enter();
  mutex.enter();
  auto other = std::async(std::launch::async, [&] { const Mutex::ScopedLock lock(&mutex); });
  mutex.exit();
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  mutex.exit();
  other.get();
}

TEST(Semaphore, CountsUpToItsMaximumAndIsSharedByName) {
  Semaphore first(0, 1, L"shared");
  Semaphore second(0, 1, L"shared");
  first.release();
  first.release();
  EXPECT_EQ(second.wait(0), Semaphore::SIGNALLED);
  EXPECT_EQ(second.wait(0), Semaphore::TIMED_OUT);

  Semaphore impossible(2, 1);
  impossible.release();
  EXPECT_EQ(impossible.wait(Semaphore::WAIT_FOREVER), Semaphore::NO_SEMAPHORE);
}

}  // namespace
}  // namespace Halvane
