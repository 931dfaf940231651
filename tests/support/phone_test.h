#pragma once

#include "support/harness.h"
#include "support/phone_world.h"

namespace support {

/// A ServerTest with the simulated Tandrel installed. `phone` is not plugged in yet; its memory
/// card is the card, and its own memory the folder "phone".
class PhoneTest : public ServerTest {
 protected:
  PhoneTest() {
    world.install_tandrel();
    phone.memories = {{L"C:", nullptr, fs::absolute("phone")}, {L"E:", L"MMC", card}};
  }

  void TearDown() override {
    EXPECT_EQ(Halvane::finalize(), Halvane::RC_OK);
    EXPECT_FALSE(world.is_module_loaded());
    EXPECT_THAT(world.complaints(), testing::Each(testing::AnyOfArray(tolerated_complaints)));
  }

  /// Starts the library with the phone plugged in, and selects its card. Answers the selection's
  /// result.
  int select_phone() {
    world.plug(phone);
    EXPECT_EQ(Halvane::initialize(Halvane::INIT_MEMORY_CARD_ONLY), Halvane::RC_OK);
    drive = find_drive(L"\\\\E:");
    const int result =
        drive == nullptr ? Halvane::RC_INVALID_DRIVE : Halvane::select_phone_drive(drive->id());
    take_messages();
    return result;
  }

  PhoneWorld& world = PhoneWorld::instance();
  SimulatedPhone phone;
  std::vector<std::string> tolerated_complaints;
};

}  // namespace support
