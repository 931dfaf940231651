/*
 * Checks how the Tandrel modules are loaded, counted and unloaded, and what calls and installs do
 * when the service stops in between. Named events stop and start the service, and the tests then
 * poll the version calls, since the modules follow with a delay. The scripted `world` counts
 * calls, injects failures and plays the installer, so a test can act from inside a running
 * install.
 */
#include <future>
#include <thread>

#include "devices/connectivity/install_notifier.h"
#include "devices/connectivity/tandrel_calls.h"
#include "devices/filesystem/file_system.h"
#include "frame/deployment.h"
#include "platform/clock.h"
#include "platform/named_objects.h"
#include "support/phone_test.h"

namespace Halvane {
namespace {

using namespace support;
using namespace std::chrono_literals;
using tandrel::kOk;

class Tandrel : public PhoneTest {
 protected:
  // A service that stops takes the device manager with it.
  Tandrel() {
    tolerated_complaints = {"never released: device manager", "released something unknown"};
  }

  static void stop_service() { platform::NamedEvent(deployment::kTandrelStopEvent).signal(); }
  static void start_service() { platform::NamedEvent(deployment::kTandrelStartEvent).signal(); }
  // Asks two modules, so halfway through a change neither this nor is_started() holds. Wait for
  // the state you need instead of negating the other one.
  static bool is_stopped() {
    return LynkDev_GetAPIVersion() == tandrel::kNotInitialized &&
           LynkFile_GetAPIVersion() == tandrel::kNotInitialized;
  }
  static bool is_started() {
    return LynkDev_GetAPIVersion() == tandrel::kInterfaceVersion &&
           LynkFile_GetAPIVersion() == tandrel::kInterfaceVersion;
  }

  // The package must be on the server before the catalog is fetched, and the catalog must be there
  // before the update info is asked for.
  MapsUpdateInfo prepare_install() {
    server.set_package(
        "touchfw",
        {{7, 0, u"Maps", {{"client", "5.0"}, {"file", server.set_file("maps.sis", "installer")}}}});
    MapsUpdateInfo info;
    EXPECT_EQ(select_phone(), RC_OK);
    EXPECT_EQ(get_mapsapp_catalog(L"TRX"), RC_OK);
    EXPECT_EQ(get_mapsapp_update_info(info), RC_OK);
    return info;
  }
};

TEST_F(Tandrel, AModuleIsLoadedByItsFirstUserAndUnloadedByItsLast) {
  EXPECT_EQ(LynkDev.initialize(32, 0), kOk);
  EXPECT_EQ(LynkDev.initialize(32, 0), kOk);
  EXPECT_EQ(world.calls("LynkDev_Initialize"), 1);
  // Only LynkDev is loaded, so a call that belongs elsewhere yields null instead of loading its
  // module.
  EXPECT_EQ(LYNAAllocFileDataMemory(1), nullptr);
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ((EntryPoint<tandrel::Code()>{LynkDev, "LYNASearchDevices"}()),
            tandrel::kEntryPointNotFound);
  // Two users are counted: the first terminate leaves one, the second unloads, and a third finds
  // none.
  EXPECT_EQ(LynkDev.terminate(0), kOk);
  EXPECT_TRUE(world.is_module_loaded());
  EXPECT_EQ(LynkDev.terminate(0), kOk);
  EXPECT_FALSE(world.is_module_loaded());
  EXPECT_EQ(LynkDev.terminate(0), tandrel::kNotInitialized);
}

TEST_F(Tandrel, AModuleThatFailsToStartStillCountsItsUser) {
  world.fail("LynkFile_Initialize", 0x80000001);
  // libm can be loaded but lacks the entry points, which tells a wrong library from a missing one.
  write_file("tandrel.conf", read_file("tandrel.conf") + "LynkDev=libm.so.6\n");
  const std::pair<TandrelModule*, tandrel::Code> cases[] = {
      {&LynkInfo, tandrel::kLibraryNotFound},
      {&LynkDev, tandrel::kEntryPointNotFound},
      {&LynkFile, 0x80000001}};
  for (const auto& [module, code] : cases) {
    EXPECT_EQ(module->initialize(32, 0), code);
    EXPECT_FALSE(world.is_module_loaded());
    // The failed initialize still counted its caller, so the matching terminate succeeds and
    // callers can pair the two without looking at the result.
    EXPECT_EQ(module->terminate(0), kOk);
  }
}

TEST_F(Tandrel, AnOptionTurnsTheWatcherOff) {
  world.install_tandrel("Options=1\n");
  ASSERT_EQ(select_phone(), RC_OK);
  stop_service();
  // Nothing is expected to happen, so there is no state to poll for; the pause gives a watcher
  // time to react if one is running.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(is_started());
}

TEST_F(Tandrel, TheServiceStopsAndStartsWhileCallsAreInFlight) {
  ASSERT_EQ(select_phone(), RC_OK);
  FileSystem& memory = *drive->file_system();
  // Declared after `memory`, so the threads are stopped and joined first, even when an ASSERT
  // leaves the test early.
  std::vector<std::jthread> callers;
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&](const std::stop_token& stop) {
      for (std::vector<std::wstring> paths; !stop.stop_requested();
           std::this_thread::sleep_for(1ms)) {
        // A listing may fail while the service is down, but one that reports success must be
        // complete.
        if (memory.root().files(paths) == RC_OK) {
          EXPECT_THAT(paths, testing::ElementsAre(L"\\\\E:\\qf"));
        }
      }
    });
  }
  for (int round = 0; round < 10; ++round) {
    stop_service();
    ASSERT_TRUE(eventually(is_stopped));
    EXPECT_FALSE(memory.file_exists(L"\\\\E:\\qf"));
    start_service();
    ASSERT_TRUE(eventually(is_started));
    EXPECT_TRUE(memory.file_exists(L"\\\\E:\\qf"));
  }
}

TEST_F(Tandrel, ACallbackGetsIntoTheModuleWhileAnUnloadWaitsForItsHost) {
  const MapsUpdateInfo info = prepare_install();
  world.script_install([&](const fs::path&, tandrel::ILynkFileNotify& sink) {
    stop_service();
    // Proves that the unload has begun; LynkFile must then wait, because this callback runs inside
    // its install call.
    EXPECT_TRUE(eventually([&] { return world.calls("LynkDev_Terminate") == 1; }));
    std::this_thread::sleep_for(50ms);
    cancel_operation();
    // The report has to reach LYNACancel in the module that is about to go. If it waited for the
    // unload, each would wait for the other.
    const tandrel::Code answer = sink.OnFSOperationState(tandrel::kInstallFunction, 1, 0, 0);
    EXPECT_EQ(world.calls("LynkFile_Terminate"), 0);
    return answer;
  });
  EXPECT_EQ(update_mapsapp(info), RC_CANCELLED);
  EXPECT_EQ(world.calls("LYNACancel"), 1);
  EXPECT_TRUE(eventually(is_stopped));
}

TEST_F(Tandrel, AnInstallIsStoppedAtTheFirstReportAfterItsTimeOut) {
  const MapsUpdateInfo info = prepare_install();
  world.script_install([](const fs::path&, tandrel::ILynkFileNotify& sink) {
    auto& notifier = static_cast<InstallNotifier&>(sink);
    notifier.set_start_time(platform_get_time() - 800);
    EXPECT_EQ(sink.OnFSOperationState(tandrel::kInstallFunction, 1, 0, 0), kOk);
    // Time is only checked when a report arrives. 800 passes and 841 does not, so the limit lies
    // between them, and the single LYNACancel belongs to the second report.
    notifier.set_start_time(platform_get_time() - 841);
    return sink.OnFSOperationState(tandrel::kInstallFunction, 2, 0, 0);
  });
  EXPECT_EQ(update_mapsapp(info), RC_INSTALL_TIMED_OUT);
  EXPECT_EQ(world.calls("LYNACancel"), 1);
}

}  // namespace
}  // namespace Halvane
