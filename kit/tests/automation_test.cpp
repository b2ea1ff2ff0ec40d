/*
 * Drives the automation calls against a fixture window and checks both their result codes and what
 * they leave behind. Each test builds its own WindowFixture and stops at once if the window was
 * not created. Controls are looked up by their skin names, and effects are read from the window's
 * recorded notes and custom messages, the native window's state or a recording canvas. Clearing a
 * record between steps keeps earlier events out of the next check.
 */
#include "kit/automation.h"

#include <gtest/gtest.h>

#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/tests/recording_canvas.h"
#include "kit/tests/test_window.h"

namespace kyt::kit {
namespace {

using testing::WindowFixture;

// Returns a pointer into `list`, valid only as long as that vector, or null when the name is
// absent.
const ControlInfo* InfoOf(const std::vector<ControlInfo>& list, const std::string& name) {
    for (const ControlInfo& info : list) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

TEST(Automation, ListsTheNamedControlsWithTheirState) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    f.Get<Edit>("DirPathEd").SetReadOnly(true);
    f.Get<Button>("InstallationBtn").SetEnabled(false);
    const std::vector<ControlInfo> list = ListControls(f.window);
    std::vector<std::string> names;
    for (const ControlInfo& info : list) {
        names.push_back(info.name);
    }
    // The whole vector is compared, so the order counts, and an extra entry, even one with an
    // empty name, fails the test.
    EXPECT_EQ(names, (std::vector<std::string>{"MinBtn", "CloseBtn", "DirPathEd", "SetDirBtn",
                                               "SpaseLab", "InstallationBtn", "QuickOpt", "Link"}));
    const ControlInfo* edit = InfoOf(list, "DirPathEd");
    EXPECT_EQ(edit->kind, "edit");
    EXPECT_EQ(edit->rect, (Rect{110, 246, 476, 278}));
    EXPECT_TRUE(edit->readOnly);
    EXPECT_TRUE(edit->enabled);
    EXPECT_FALSE(InfoOf(list, "InstallationBtn")->enabled);
    EXPECT_TRUE(InfoOf(list, "QuickOpt")->selected);
    EXPECT_EQ(InfoOf(list, "SpaseLab")->text, u"剩余空间：");
    EXPECT_TRUE(InfoOf(list, "Link")->visible);
}

TEST(Automation, ClickGoesThroughHitTestingAndState) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    EXPECT_EQ(ClickControl(f.window, "SetDirBtn"), kAutomationOk);
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click SetDirBtn"}));
    f.window.notes.clear();
    f.Get("SetDirBtn").SetEnabled(false);
    EXPECT_EQ(ClickControl(f.window, "SetDirBtn"), kAutomationOk);  // pressed, nothing happens
    EXPECT_TRUE(f.window.notes.empty());
    EXPECT_EQ(ClickControl(f.window, "NoSuchBtn"), kAutomationNotFound);
    // Only the parent is hidden, yet both Link and QuickOpt must then be out of a click's reach.
    f.Get("Link").GetParent()->SetVisible(false);
    EXPECT_EQ(ClickControl(f.window, "Link"), kAutomationNotFound);
    EXPECT_EQ(ClickControl(f.window, "QuickOpt"), kAutomationNotFound);
    // Being hidden does not remove a control from the list: it must still be found here, with
    // visible false. The temporary list lives until the expression ends, so the pointer is good.
    EXPECT_FALSE(InfoOf(ListControls(f.window), "QuickOpt")->visible);
}

TEST(Automation, TypeReplacesTheTextAsTyping) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto* edit = &f.Get<Edit>("DirPathEd");
    // Longer than the text typed next, so any leftover of the old text would show in the
    // comparison.
    edit->SetText(u"D:\\KytSoft\\Guard_123456");
    EXPECT_EQ(TypeIntoControl(f.window, "DirPathEd", u"E:\\web"), kAutomationOk);
    EXPECT_EQ(edit->GetText(), u"E:\\web");
    EXPECT_EQ(f.window.GetPaintManager().FocusedControl(), edit);
    // One note in all: neither the SetText above nor each of the six typed characters adds its
    // own.
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"textchanged DirPathEd"}));
    // A control that exists but cannot be typed into gives a different code from a name that
    // matches nothing.
    EXPECT_EQ(TypeIntoControl(f.window, "SpaseLab", u"x"), kAutomationInvalidParameter);
    EXPECT_EQ(TypeIntoControl(f.window, "Nothing", u"x"), kAutomationNotFound);
    edit->SetReadOnly(true);
    EXPECT_EQ(TypeIntoControl(f.window, "DirPathEd", u"F:\\"), kAutomationAccessDenied);
    EXPECT_EQ(edit->GetText(), u"E:\\web");
    // The count stays at one, so the refused typing raised no notification either.
    EXPECT_EQ(f.window.notes.size(), 1u);
}

TEST(Automation, DropNeedsAcceptedFilesAndCloseIsTheSystemCommand) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    // Drops whatever was recorded during creation, so that the checks below count only the drop.
    f.window.custom.clear();
    EXPECT_EQ(DropFiles(f.window, {u"D:\\site"}), kAutomationAccessDenied);
    EXPECT_TRUE(f.window.custom.empty());
    f.window.DragAcceptFiles(true);
    EXPECT_TRUE(f.Native().acceptsFiles);
    EXPECT_EQ(DropFiles(f.window, {u"D:\\site", u"D:\\b.txt"}), kAutomationOk);
    ASSERT_EQ(f.window.custom.size(), 1u);
    EXPECT_EQ(f.window.custom[0].id, kWmDropFiles);
    EXPECT_EQ(f.window.custom[0].paths, (std::vector<std::u16string>{u"D:\\site", u"D:\\b.txt"}));

    // A window whose system-command hook consumes close stays.
    f.window.consume = kWmClose;
    // The result is kAutomationOk whether or not the window goes, so only `alive` tells the two
    // cases apart.
    EXPECT_EQ(CloseWindow(f.window), kAutomationOk);
    EXPECT_TRUE(f.Native().alive);
    f.window.consume = 0;
    EXPECT_EQ(CloseWindow(f.window), kAutomationOk);
    EXPECT_FALSE(f.Native().alive);
}

TEST(Automation, RenderDrawsTheWholeWindow) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    testing::RecordingCanvas canvas;
    RenderWindow(f.window, canvas);
    // Drawing runs back to front, so the first line must be the background fill, here covering the
    // full 600x410 client area.
    EXPECT_EQ(canvas.lines.front(), "fill 0,0,600,410 #FFFFFFFF");
    EXPECT_EQ(canvas.Lines("text").size(), 8u);  // every text of the skin
}

}  // namespace
}  // namespace kyt::kit
