// Shortcuts, the uninstall entry and the shutdown of an installation over temporary host
// machines, with scripted boxes and a counting sleep.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/existing/shutdown.h"
#include "installer/shortcuts/shortcuts.h"
#include "installer/tests/installer_fakes.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/tests/temp_machine.h"

namespace kyt::installer {
namespace {

// Creates shortcuts and the uninstall entry on a temporary machine and takes an installation down
// again, checking the files, the registry and the boxes afterwards. The fixture supplies the
// machine and catches message boxes, while a counting sleep is added only by the shutdown test.
// Removing the desktop folder is how the tests make a single shortcut fail while the others can
// still be written.
const std::string kMenu =
    "drives/C/ProgramData/Microsoft/Windows/Start Menu/Programs/Kyt软件/vidoz[免费版]";
const std::string kDesktopLink = "drives/C/Users/Administrator/Desktop/Kyt·vidoz[免费版].lnk";

class ShortcutsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(machine_.created(), os::kErrorSuccess); }
    os::host::TempMachine machine_;
    testing::FakeBoxes boxes_;
    // Declared after the boxes it refers to, so it is taken down before they are destroyed.
    os::ScopedArea<os::MessageBoxes> boxesArea_{boxes_};
};

// The desktop shortcut's failure must not stop the rest: one box is shown, and the menu links and
// the uninstall entry are still made.
TEST_F(ShortcutsTest, WithoutADesktopOnlyThatShortcutFailsAndIsTold) {
    std::filesystem::remove_all(machine_.drive('C') + "/Users/Administrator/Desktop");
    CreateShortcuts(u"D:\\Guard", true, 0x77);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, u"创建快捷方式失败!");
    EXPECT_EQ(boxes_.shown[0].caption, u"提醒");
    EXPECT_EQ(boxes_.shown[0].style, 0x10u);
    EXPECT_EQ(boxes_.shown[0].owner, 0x77u);
    EXPECT_TRUE(machine_.Exists(kMenu + "/Kyt·vidoz[免费版].lnk"));
    EXPECT_TRUE(machine_.Exists(kMenu + "/卸载Kyt·vidoz[免费版].lnk"));
    os::ScopedRegKey key;
    // The key is opened in the registry's 64-bit view. Without that flag, a 32-bit program on
    // 64-bit Windows would be led to a separate branch.
    EXPECT_EQ(os::SystemRegistry().OpenKey(
                  os::kHkeyLocalMachine,
                  u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KytGuard",
                  os::kKeyRead | os::kKeyWow64_64Key, key.out()),
              os::kErrorSuccess);
}

TEST_F(ShortcutsTest, NoDesktopShortcutWhenNotWantedAndNoBox) {
    // The desktop is missing here too, so an attempt to write the unwanted shortcut would show a
    // box.
    std::filesystem::remove_all(machine_.drive('C') + "/Users/Administrator/Desktop");
    CreateShortcuts(u"D:\\Guard", false, 0x77);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_TRUE(machine_.Exists(kMenu + "/Kyt·vidoz[免费版].lnk"));
}

// Both calls use the same link names with different folders, so the second has to replace the
// first one's target without complaint.
TEST_F(ShortcutsTest, ShortcutsAreRewrittenInPlace) {
    CreateShortcuts(u"D:\\Old", true, 0);
    CreateShortcuts(u"D:\\Guard", true, 0);
    os::LinkFields link;
    ASSERT_EQ(os::SystemShell().LoadLink(
                  u"C:\\Users\\Administrator\\Desktop\\Kyt·vidoz[免费版].lnk", link),
              os::kErrorSuccess);
    EXPECT_EQ(link.target, u"D:\\Guard\\KytGuard.exe");
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ShortcutsTest, AShutdownStopsAndWaitsAndKeepsEveryFile) {
    testing::CountingSleeper sleeper;
    os::ScopedArea<os::Sleeper> sleepArea(sleeper);
    for (const char* name : {"KytGuard.exe", "KytGdSvc.exe", "Uninstall.exe", "config.db"}) {
        machine_.Put(std::string("drives/D/Guard/") + name, "x");
    }
    machine_.Put("drives/C/Windows/System32/drivers/KytGuard64.sys", "driver");
    EXPECT_TRUE(ShutDownInstallation());
    // Replaced by the new files later, never deleted ahead of them.
    for (const char* name : {"KytGuard.exe", "KytGdSvc.exe", "Uninstall.exe", "config.db"}) {
        EXPECT_TRUE(machine_.Exists(std::string("drives/D/Guard/") + name)) << name;
    }
    EXPECT_TRUE(machine_.Exists("drives/C/Windows/System32/drivers/KytGuard64.sys"));
    EXPECT_EQ(sleeper.slept, std::vector<std::uint32_t>{2000});
}

}  // namespace
}  // namespace kyt::installer
