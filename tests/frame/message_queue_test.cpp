#include "frame/message_queue.h"

#include <chrono>
#include <thread>

#include "support/harness.h"

namespace Halvane {
namespace {

// Finalize drops the messages about devices while a reader may be waiting for the next message and
// an operation may still be posting. The reader must then get every other message, whichever
// counts it took on the way. The race is narrow, so it is run many times over.
TEST(MessageQueue, DroppingTheMessagesAboutDevicesLosesNoneOfTheOthers) {
  constexpr int kRounds = 5000;
  constexpr int kPosts = 20;
  constexpr std::int32_t kPatienceMs = 10'000;  // Only a lost message waits so long.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Phone phone;
  for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
    int delivered = 0;
    MessageType last = MSG_NOTHING;
    std::jthread reader([&] {
      Message message;
      for (int n = 0; n <= 2 * kPosts; ++n) {
        if (MessageQueue::pop(message, kPatienceMs) != RC_OK) return;
        last = message.Type();
        if (last == MSG_NOTHING || last == MSG_FINISH) return;
        delivered += last == MSG_DOWNLOAD_PROGRESS;
      }
    });
    {
      const std::jthread poster([] {
        for (int n = 0; n < kPosts; ++n)
          MessageQueue::OnDownloadProgress(ITEM_PROGRESS, RC_OK, 1, {}, {});
      });
      for (int n = 0; n < kPosts; ++n) {
        MessageQueue::OnPhoneFound(&phone);
        MessageQueue::close_to_devices();
        MessageQueue::open_to_devices();
      }
    }
    ASSERT_EQ(MessageQueue::push(Message(MSG_FINISH)), RC_OK);
    reader.join();
    ASSERT_EQ(last, MSG_FINISH) << "round " << round;
    ASSERT_EQ(delivered, kPosts) << "round " << round;
  }
}

}  // namespace
}  // namespace Halvane
