/*
 * Drives OnProcessCreate against a fake system and checks which launches are terminated, which are
 * recorded and which leave no trace. SetUp gives process 500 (the creator) and process 900 (an
 * image below kRoot) their paths. Each test then loads rules, since these decide the outcome,
 * sends notifications, and reads the fake's lists and the drained record text.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

const std::string kRoot = "\\Device\\HarddiskVolume2\\wwwroot\\";

class LaunchTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        fake.currentPid = 500;
        fake.currentName = "w3wp.exe";
        fake.SetImage(500, "\\Device\\HarddiskVolume1\\Windows\\w3wp.exe");
        fake.SetImage(900, kRoot + "upload\\x.exe");
    }
    void Rules(std::vector<RuleSpec> rules, uint8_t protection = 1) {
        ImageBuilder image;
        image.Settings(protection, 0, 1, 0);
        for (const RuleSpec& r : rules)
            image.Rule(r);
        Load(image);
    }
};

TEST_F(LaunchTest, ForbiddenLaunchIsTerminatedAndRecorded) {
    Rules({{kRoot, "X", "", {}}});
    OnProcessCreate(state, 500, 900, true);
    ASSERT_EQ(fake.terminated.size(), 1u);
    EXPECT_EQ(fake.terminated[0], std::make_pair(uintptr_t{900}, int32_t{5}));
    EXPECT_EQ(fake.openHandles, 0);
    // The process fields describe the creator, id 500 with its name and image; the launched image
    // appears only as the path at the end.
    EXPECT_EQ(Drain(),
              "\xC0\xB9\xBD\xD8|500|w3wp.exe|\\Device\\HarddiskVolume1\\Windows\\w3wp.exe|"
              "\xD6\xB4\xD0\xD0|" +
                  kRoot + "upload\\x.exe{#}");
}

// Not one of these calls may act, so a single check at the end covers them all: an exception text
// found in the path, a rule for another kind, protection 0, an exit, process ids 0 and 3, and
// tables being updated.
TEST_F(LaunchTest, ExceptionsKindsAndSwitches) {
    Rules({{kRoot, "X", "X", {"\\upload\\"}}});
    OnProcessCreate(state, 500, 900, true);
    Rules({{kRoot, "M", "", {}}});
    OnProcessCreate(state, 500, 900, true);
    Rules({{kRoot, "X", "", {}}}, 0);
    OnProcessCreate(state, 500, 900, true);
    Rules({{kRoot, "X", "", {}}});
    OnProcessCreate(state, 500, 900, false);  // exit notifications never terminate
    OnProcessCreate(state, 0, 900, true);
    OnProcessCreate(state, 500, 3, true);
    StoreFlag(state.tablesUpdating, 1);
    OnProcessCreate(state, 500, 900, true);
    StoreFlag(state.tablesUpdating, 0);
    EXPECT_TRUE(fake.terminated.empty());
    EXPECT_EQ(Drain(), "");
}

TEST_F(LaunchTest, TrustedCreatorsAreStoppedToo) {
    // A creator whose own image lies under the guarded prefix gets no exemption from launch rules.
    Prefix("\\Device\\HarddiskVolume1\\KytSoft\\");
    fake.currentName = "KytGdSvc.exe";
    fake.SetImage(500, "\\Device\\HarddiskVolume1\\KytSoft\\KytGdSvc.exe");
    Rules({{kRoot + "upload\\x.exe", "X", "", {}, true}});  // whole path: matches the image as is
    OnProcessCreate(state, 500, 900, true);
    EXPECT_EQ(fake.terminated.size(), 1u);
}

// A record says that the launch was forbidden, not that the process was stopped: 900 cannot be
// opened here, so nothing is terminated.
TEST_F(LaunchTest, UnopenableProcessIsStillRecorded) {
    Rules({{kRoot, "X", "", {}}});
    fake.unopenable.insert(900);
    OnProcessCreate(state, 500, 900, true);
    EXPECT_TRUE(fake.terminated.empty());
    EXPECT_NE(Drain(), "");
}

TEST_F(LaunchTest, MissingImagePathIsTraced) {
    Rules({{kRoot, "X", "", {}}});
    OnProcessCreate(state, 500, 901, true);
    ASSERT_EQ(fake.debugLines.size(), 1u);
    EXPECT_EQ(fake.debugLines[0],
              "\xBB\xF1\xC8\xA1\xBD\xF8\xB3\xCC\xC2\xB7\xBE\xB6\xCA\xA7\xB0\xDC\r\n");
    OnProcessCreate(state, 500, 901, false);  // exits look the image path up as well
    ASSERT_EQ(fake.debugLines.size(), 2u);
    EXPECT_EQ(fake.debugLines[1], fake.debugLines[0]);
    fake.hasCurrentProcess = false;  // no creator name: nothing at all
    OnProcessCreate(state, 500, 901, true);
    EXPECT_EQ(fake.debugLines.size(), 2u);
}

}  // namespace
}  // namespace kyt::core::test
