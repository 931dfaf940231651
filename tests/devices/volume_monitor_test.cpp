#include "platform/volumes.h"
#include "support/harness.h"
#include "support/loop_card.h"

namespace Halvane {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using Format = LoopCard::Format;

class VolumeMonitorTest : public testing::TestWithParam<Format> {};

INSTANTIATE_TEST_SUITE_P(Mounted, VolumeMonitorTest, testing::Values(Format::Ext4, Format::ExFat),
                         [](const auto& format) {
                           return format.param == Format::Ext4 ? "Ext4" : "ExFat";
                         });

// The mount table gives the card that is put back its old mount id and device, so a look that
// comes late sees no difference there.
TEST_P(VolumeMonitorTest, ACardThatIsPutBackBetweenTwoLooksHasGoneAndReturned) {
  if (const std::string obstacle = enter_private_mount_namespace(); !obstacle.empty())
    GTEST_SKIP() << obstacle;
  const std::string mount_point = fs::absolute("card");
  LoopCard card(mount_point, GetParam(), "card");
  platform::VolumeMonitor monitor;
  monitor.take_changes();
  card.mount();
  EXPECT_THAT(monitor.take_changes().arrived, ElementsAre(mount_point));

  card.unmount();
  card.mount();
  const auto [removed, arrived] = monitor.take_changes();
  EXPECT_THAT(removed, ElementsAre(mount_point));
  EXPECT_THAT(arrived, ElementsAre(mount_point));
  const auto unchanged = monitor.take_changes();
  EXPECT_THAT(unchanged.removed, IsEmpty());
  EXPECT_THAT(unchanged.arrived, IsEmpty());
}

}  // namespace
}  // namespace Halvane
