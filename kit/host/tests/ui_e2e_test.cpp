// `kythost ui` against a real kit window in another process, off-screen (DISPLAY unset):
// the listing, the controls, clicks, typing, drops, a synchronous send from a worker
// thread, a shot decoded and looked at, the close command, a killed window and the errors.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "kit/host/automation/ui_registry.h"
#include "kit/host/canvas/cairo_png.h"
#include "kit/host/tests/ui_machine.h"

namespace kyt::kit::host::testing {
namespace {

TEST_F(UiMachineTest, ListsTheWindowWithItsProcessProgramAndTitle) {
    const pid_t pid = StartWindow();
    const std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty());
    const Outcome listed = Ui({"list"});
    EXPECT_EQ(listed.status, 0);
    // Comparing the whole output, not a part of it, also proves that no second window is listed.
    EXPECT_EQ(listed.out, id + "\t" + std::to_string(pid) + "\tKytTestWindow.exe\tKyt测试窗口\n");
}

TEST_F(UiMachineTest, ControlsShowKindPlaceStatesAndText) {
    StartWindow();
    const std::string id = WaitForWindow();
    std::map<std::string, std::string> c = Controls(id);
    // The columns are name, kind, left, top, width, height, states and text. Places count from the
    // window's corner: CountBtn's top of 10 in the skin gains the 40 of the title band and becomes
    // 50, and its edges 10 to 90 become a width of 80.
    EXPECT_EQ(c["CountBtn"], "CountBtn\tbutton\t10\t50\t80\t30\tenabled,visible\t计数");
    EXPECT_EQ(c["NameEd"], "NameEd\tedit\t10\t90\t140\t30\tenabled,visible\t");
    EXPECT_EQ(c["ReadOnlyEd"],
              "ReadOnlyEd\tedit\t10\t130\t140\t30\tenabled,visible,readonly\t只读");
    EXPECT_EQ(c["PickOpt"], "PickOpt\toption\t160\t130\t100\t30\tenabled,visible,selected\t选项");
    EXPECT_EQ(c["OffBtn"], "OffBtn\tbutton\t210\t165\t90\t30\tdisabled,visible\t禁用");
    // Hidden controls are still listed, with their place, though a click on one is refused.
    EXPECT_EQ(c["HiddenBtn"], "HiddenBtn\tbutton\t0\t40\t10\t10\tenabled,hidden\t");
    // This label sits in the title band itself, so its top stays 10.
    EXPECT_EQ(c["TitleLab"], "TitleLab\tlabel\t10\t10\t190\t20\tenabled,visible\t测试窗口");
}

TEST_F(UiMachineTest, ClicksAndTypingActAsAPersonWould) {
    StartWindow();
    const std::string id = WaitForWindow();
    EXPECT_EQ(Ui({"click", id, "CountBtn"}).status, 0);
    EXPECT_EQ(Ui({"click", id, "CountBtn"}).status, 0);
    // Exactly 2 after two clicks: none was lost and none counted twice.
    EXPECT_TRUE(WaitForText(id, "CountLab", "点击 2"));
    EXPECT_EQ(Ui({"click", id, "OffBtn"}).status, 0);  // a disabled button does nothing
    EXPECT_EQ(Ui({"click", id, "PickOpt"}).status, 0);
    // The skin starts this option selected, so a single click clears it.
    EXPECT_EQ(Controls(id)["PickOpt"].find("selected"), std::string::npos);

    EXPECT_EQ(Ui({"type", id, "NameEd", "D:\\站点"}).status, 0);
    // Read once, without waiting: the text has to be in the control when the command returns. The
    // label below is changed by the window's reaction to it, so that one is awaited.
    EXPECT_EQ(Controls(id)["NameEd"], "NameEd\tedit\t10\t90\t140\t30\tenabled,visible\tD:\\站点");
    EXPECT_TRUE(WaitForText(id, "EchoLab", "D:\\站点"));  // "textchanged" reached it
}

TEST_F(UiMachineTest, ErrorsNameTheirWindowsCode) {
    StartWindow();
    const std::string id = WaitForWindow();
    // A name the skin does not have gives 1168, which is distinct from the 1400 of an unknown
    // window below.
    const Outcome missing = Ui({"click", id, "NoSuchBtn"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kythost: ui click: error 1168: Element not found.\n");
    EXPECT_EQ(Ui({"click", id, "HiddenBtn"}).status, 1);  // a hidden control is not there

    const Outcome readOnly = Ui({"type", id, "ReadOnlyEd", "x"});
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(
        readOnly.err,
        "kythost: ui type: error 5: Access is denied. (ReadOnlyEd is read-only or disabled)\n");
    // Takes what follows the last tab, the text column, to show that the refused typing changed
    // nothing.
    EXPECT_EQ(Controls(id)["ReadOnlyEd"].substr(Controls(id)["ReadOnlyEd"].rfind('\t') + 1),
              "只读");

    const Outcome noWindow = Ui({"controls", "999"});
    EXPECT_EQ(noWindow.status, 1);
    EXPECT_EQ(noWindow.err, "kythost: ui controls: error 1400: Invalid window handle.\n");
    // The program is not running, so the wait must use up its one second and report the timeout.
    const Outcome noProgram = Ui({"wait", "--timeout", "1", "Nothing.exe"});
    EXPECT_EQ(noProgram.status, 1);
    EXPECT_EQ(noProgram.err,
              "kythost: ui wait: error 1460: This operation returned because the timeout "
              "period expired.\n");
    // One malformed command per row: click without a control, a window id that is no number, an
    // unknown verb, drop without a path, select without a row, an option without its value, and no
    // verb. The first row names its type so that the others can be plain braces.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"click", id},
                                                {"controls", "x1"},
                                                {"frob", id},
                                                {"drop", id},
                                                {"select", id, "TaskList"},
                                                {"wait", "--timeout"},
                                                {}}) {
        const Outcome usage = Ui(bad);
        EXPECT_EQ(usage.status, 1);
        // Only the start is compared, so the rest of the usage text may change freely.
        EXPECT_EQ(usage.err.rfind("kythost: error 87: usage: kythost ui ", 0), 0u) << usage.err;
    }
}

TEST_F(UiMachineTest, AListsRowsAreControlsThatSelectAndClickReach) {
    StartWindow();
    const std::string id = WaitForWindow();
    std::map<std::string, std::string> c = Controls(id);
    // The list's top of 2 becomes 42 below the title band, and its 40 pixels show rows 1 to 4. Row
    // n starts at 42 + (n - 1) * 10, so row 4 is at 72.
    EXPECT_EQ(c["TaskList"], "TaskList\tlist\t205\t42\t110\t40\tenabled,visible\t");
    EXPECT_EQ(c["TaskList.1"],
              "TaskList.1\tlistrow\t205\t42\t110\t10\tenabled,visible\t1 | D:\\站点1");
    EXPECT_EQ(c["TaskList.4"],
              "TaskList.4\tlistrow\t205\t72\t110\t10\tenabled,visible\t4 | D:\\站点4");
    // The first row that does not fit: it is listed as hidden, with no size, at the list's own
    // corner.
    EXPECT_EQ(c["TaskList.5"], "TaskList.5\tlistrow\t205\t42\t0\t0\tenabled,hidden\t5 | D:\\站点5");

    EXPECT_EQ(Ui({"select", id, "TaskList", "6"}).status, 0);
    EXPECT_TRUE(WaitForText(id, "SelLab", "行 6"));  // "itemselect" reached the window
    // The map is a snapshot of one listing, so it is fetched again after the selection.
    c = Controls(id);
    // Row 6 now takes the place at 72 that row 4 had, so the list has scrolled by two and shows
    // rows 3 to 6.
    EXPECT_EQ(c["TaskList.6"],
              "TaskList.6\tlistrow\t205\t72\t110\t10\tenabled,visible,selected\t6 | D:\\站点6");
    EXPECT_NE(c["TaskList.1"].find("enabled,hidden"), std::string::npos);  // scrolled out

    // Row 4 is still in view after that scroll, so it can be clicked.
    EXPECT_EQ(Ui({"click", id, "TaskList.4"}).status, 0);
    EXPECT_TRUE(WaitForText(id, "SelLab", "行 4"));
    // The comma and the tab pin the word to the end of the states column, so text elsewhere in the
    // line cannot match.
    EXPECT_NE(Controls(id)["TaskList.4"].find(",selected\t"), std::string::npos);

    // A row past the last of six, row 0 where counting starts at 1, a row that is no number, and a
    // control that is no list.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"select", id, "TaskList", "7"},
          {"select", id, "TaskList", "0"},
          {"select", id, "TaskList", "x"},
          {"select", id, "CountBtn", "1"}}) {
        const Outcome refused = Ui(bad);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err.rfind("kythost: ui select: error 87: ", 0), 0u) << refused.err;
    }
    EXPECT_EQ(Ui({"select", id, "NoList", "1"}).err,
              "kythost: ui select: error 1168: Element not found.\n");
    // A disabled list refuses a selection with an error, whereas the click on a disabled button
    // above reports success and does nothing.
    EXPECT_EQ(Ui({"select", id, "OffList", "1"}).err,
              "kythost: ui select: error 5: Access is denied. (OffList is disabled)\n");
    EXPECT_TRUE(WaitForText(id, "SelLab", "行 4"));  // nothing of that was sent
}

TEST_F(UiMachineTest, DropTakesTheWindowsPathsInOrder) {
    StartWindow();
    const std::string id = WaitForWindow();
    EXPECT_EQ(Ui({"drop", id, "D:\\网站\\a", "D:\\b"}).status, 0);
    // The label shows just the first of the two paths, so a reversed order would fail here.
    EXPECT_TRUE(WaitForText(id, "EchoLab", "D:\\网站\\a"));
}

TEST_F(UiMachineTest, AWorkerThreadsSynchronousSendIsHandledOnTheWindowThread) {
    StartWindow();
    const std::string id = WaitForWindow();
    EXPECT_EQ(Ui({"click", id, "WorkBtn"}).status, 0);
    // The status of the click does not tell whether the worker has finished, so its result is
    // awaited in the label.
    EXPECT_TRUE(WaitForText(id, "WorkLab", "完成 7"));
}

TEST_F(UiMachineTest, ShotIsTheWindowAsDrawn) {
    StartWindow();
    const std::string id = WaitForWindow();
    const std::string file = folder_ + "/shot.png";
    ASSERT_EQ(Ui({"shot", id, file}).status, 0);
    SurfacePtr image = DecodePng(ReadFile(file));
    ASSERT_TRUE(image);
    EXPECT_EQ(cairo_image_surface_get_width(image.get()), 320);
    EXPECT_EQ(cairo_image_surface_get_height(image.get()), 200);
    // The point lies in the title band but right of TitleLab, which ends at 200, so no glyph can
    // cover it.
    EXPECT_EQ(PixelAt(image.get(), 300, 5), kTitleBlue);     // the caption band
    // Two pixels inside the button's corner at 10, 50, away from its caption. The white point
    // below is likewise clear of the controls, right of OffBtn's edge at 300.
    EXPECT_EQ(PixelAt(image.get(), 12, 52), kButtonBlue);    // CountBtn's picture
    EXPECT_EQ(PixelAt(image.get(), 310, 190), 0xFFFFFFFFu);  // the white body
    int inked = 0;  // the label's text "点击 0" drawn in its box
    // CountLab's box in window coordinates: 100 to 200 across, and 10 to 40 down plus the band's
    // 40. The background is pure white, so a pixel of another colour is ink, and the low threshold
    // keeps the check independent of exact glyph shapes.
    for (int y = 50; y < 80; ++y) {
        for (int x = 100; x < 200; ++x) {
            inked += PixelAt(image.get(), x, y) != 0xFFFFFFFFu ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 30);
    const Outcome unwritable = Ui({"shot", id, folder_ + "/no/such/folder/shot.png"});
    EXPECT_EQ(unwritable.status, 1);
}

TEST_F(UiMachineTest, CloseEndsTheProgramAndItsWindowIsGone) {
    const pid_t pid = StartWindow();
    const std::string id = WaitForWindow();
    EXPECT_EQ(Ui({"close", id}).status, 0);
    // Waits for the process to end before looking at the listing and the socket, which would
    // otherwise race with its shutdown.
    EXPECT_EQ(WaitForExit(pid, 20), 0);
    EXPECT_EQ(Ui({"list"}).out, "");
    EXPECT_FALSE(
        std::filesystem::exists(UiSocketPath(root_, static_cast<uint32_t>(std::stoul(id)))));
    EXPECT_EQ(Ui({"close", id}).status, 1);  // 1400 now
}

TEST_F(UiMachineTest, AKilledProgramsWindowIsNotListed) {
    const pid_t first = StartWindow();
    const std::string firstId = WaitForWindow();
    // SIGKILL cannot be caught, so the program gets no chance to remove its own record; that has
    // to happen from outside.
    kill(first, SIGKILL);
    WaitForExit(first, 10);
    StartWindow();
    const std::string secondId = WaitForWindow();
    EXPECT_NE(secondId, firstId);  // ids are never given twice
    const Outcome listed = Ui({"list"});
    EXPECT_EQ(listed.out.rfind(secondId + "\t", 0), 0u);
    // The first line break is also the last character, which makes it a single line.
    EXPECT_EQ(listed.out.find('\n'), listed.out.size() - 1);  // one window only
    const auto stale = static_cast<uint32_t>(std::stoul(firstId));
    EXPECT_FALSE(std::filesystem::exists(UiRecordPath(root_, stale)));  // pruned
    EXPECT_EQ(Ui({"click", firstId, "CountBtn"}).err,
              "kythost: ui click: error 1400: Invalid window handle.\n");
}

}  // namespace
}  // namespace kyt::kit::host::testing
