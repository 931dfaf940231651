/*
 * Checks when a named shared value signals its event: the quiet kind only if the value changed
 * between lock and unlock, the other at each unlock.
 */
#include "frame/shared_mem.h"

#include "support/harness.h"

namespace Halvane {
namespace {

TEST(SharedMem, AnnouncesOnlyAChangeUnlessItIsToldToAnnounceEveryUnlock) {
  const std::wstring name = L"counter\\of this test";
  const auto announces = [&](CSharedMem& counter, int change) {
    const platform::EventListener listener(CSharedMem::object_name(name, L"^ev"));
    counter.lock() += change;
    counter.unlock();
    // Already set, so the wait returns even without an announcement; a result of 0 then means the
    // listener's event fired.
    platform::StopSignal already_there;
    already_there.signal();
    return platform::Waitable::wait_for_any({&listener, &already_there}) == 0u;
  };

  CSharedMem quiet(name, false);
  EXPECT_FALSE(announces(quiet, 0));
  EXPECT_TRUE(announces(quiet, 1));
  CSharedMem every_time(name, true);
  // The second object finds the 1 that the first one left, since both use one name.
  EXPECT_EQ(every_time.lock(), 1);
  every_time.unlock();
  EXPECT_TRUE(announces(every_time, 0));
}

}  // namespace
}  // namespace Halvane
