// The same window on an X server (Xvfb): it is mapped with its title, X input reaches the
// kit — a click through the pointer, typing through the keyboard, the wheel over a list —
// and automation and shots work as off-screen; dragging the caption moves the window. Skipped
// without Xvfb and xdotool; the server is ended in TearDown.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kit/host/canvas/cairo_png.h"
#include "kit/host/tests/ui_machine.h"

namespace kyt::kit::host::testing {
namespace {

class UiXvfbTest : public UiMachineTest {
  protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        }
        UiMachineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }

    // Xvfb on a free display number, which it writes to the descriptor it is given.
    void StartServer() {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        ASSERT_GT(pid, 0);
        started_.push_back(pid);
        // Xvfb writes the number and its newline apart, and ends itself if the second write
        // finds the pipe closed: read up to the newline.
        std::string display;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (display.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{pipeFds[0], POLLIN, 0};
            char chunk[16];
            const ssize_t got =
                poll(&ready, 1, 100) == 1 ? read(pipeFds[0], chunk, sizeof chunk) : -1;
            if (got == 0) {
                break;  // Xvfb has ended
            }
            if (got > 0) {
                display.append(chunk, static_cast<std::size_t>(got));
            }
        }
        close(pipeFds[0]);
        ASSERT_NE(display.find('\n'), std::string::npos) << "Xvfb gave no display number";
        display.erase(display.find('\n'));
        env_["DISPLAY"] = ":" + display;
    }

    // xdotool ARGS..., within ten seconds.
    Outcome XDo(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        Outcome outcome;
        const pid_t pid = Spawn(args, folder_ + "/xdo.txt", folder_ + "/xdo.err");
        outcome.status = pid > 0 ? WaitOrKill(pid, 10) : -1;
        outcome.out = ReadFile(folder_ + "/xdo.txt");
        outcome.err = ReadFile(folder_ + "/xdo.err");
        return outcome;
    }

    // What the X server shows of the window is the off-screen image: the caption band and
    // the button's picture where the skin puts them (read back with ImageMagick's import).
    void ExpectOnScreenPicture(const std::string& xwindow) {
        if (access("/usr/bin/import", X_OK) != 0) {
            return;  // nothing to read the screen with
        }
        const std::string file = folder_ + "/screen.png";
        SurfacePtr screen;
        for (int i = 0; i < 100 && !screen; ++i) {
            const pid_t pid = Spawn({"/usr/bin/import", "-window", xwindow, "png32:" + file},
                                    folder_ + "/import.log");
            if (pid > 0 && WaitOrKill(pid, 10) == 0) {
                screen = DecodePng(ReadFile(file));
            }
            if (screen && PixelAt(screen.get(), 300, 5) != kTitleBlue) {
                screen.reset();  // not drawn yet
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ASSERT_TRUE(screen) << ReadFile(folder_ + "/import.log");
        EXPECT_EQ(PixelAt(screen.get(), 12, 52), kButtonBlue);
        EXPECT_EQ(PixelAt(screen.get(), 310, 190), 0xFFFFFFFFu);
    }

    // Polls the control's line until it holds `part`.
    bool WaitForPart(const std::string& id, const std::string& name, const std::string& part) {
        for (int i = 0; i < 200; ++i) {
            if (Controls(id)[name].find(part) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The X window of the process, once it is mapped.
    std::string XWindowOf(pid_t pid) {
        for (int i = 0; i < 200; ++i) {
            Outcome found = XDo({"search", "--onlyvisible", "--pid", std::to_string(pid)});
            if (found.status == 0 && !found.out.empty()) {
                return found.out.substr(0, found.out.find('\n'));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
};

TEST_F(UiXvfbTest, XInputReachesTheKitAndAutomationStillWorks) {
    const pid_t pid = StartWindow();
    const std::string id = WaitForWindow();
    const std::string xwindow = XWindowOf(pid);
    ASSERT_FALSE(xwindow.empty()) << ReadFile(folder_ + "/window.log");
    EXPECT_EQ(XDo({"getwindowname", xwindow}).out, "Kyt测试窗口\n");
    ExpectOnScreenPicture(xwindow);

    // A press and release over CountBtn (10,50)-(90,80) through the X pointer.
    EXPECT_EQ(XDo({"mousemove", "--window", xwindow, "40", "65", "click", "1"}).status, 0);
    EXPECT_TRUE(WaitForText(id, "CountLab", "点击 1"));

    // Focus the edit with a click, then type on the X keyboard.
    EXPECT_EQ(XDo({"mousemove", "--window", xwindow, "60", "105", "click", "1"}).status, 0);
    EXPECT_EQ(XDo({"type", "--window", xwindow, "abc"}).status, 0);
    EXPECT_TRUE(WaitForText(id, "EchoLab", "abc"));

    // Dragging the caption band (the top 40 pixels, away from controls) moves the window:
    // it starts centred at (240,200) on the 800x600 screen.
    EXPECT_NE(XDo({"getwindowgeometry", xwindow}).out.find("Position: 240,200"), std::string::npos);
    EXPECT_EQ(XDo({"mousemove", "--window", xwindow, "300", "20", "mousedown", "1", "sleep", "0.2",
                   "mousemove", "600", "250", "sleep", "0.2", "mouseup", "1"})
                  .status,
              0);
    bool moved = false;
    for (int i = 0; i < 50 && !moved; ++i) {
        moved =
            XDo({"getwindowgeometry", xwindow}).out.find("Position: 300,230") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(moved) << XDo({"getwindowgeometry", xwindow}).out;
    EXPECT_TRUE(WaitForText(id, "CountLab", "点击 1"));  // a drag is no click

    const std::string file = folder_ + "/shot.png";
    EXPECT_EQ(Ui({"shot", id, file}).status, 0);
    EXPECT_EQ(ReadFile(file).substr(1, 3), "PNG");
    EXPECT_EQ(Ui({"close", id}).status, 0);
    EXPECT_EQ(WaitForExit(pid, 20), 0);
}

// The wheel (X buttons 4 and 5) scrolls the list under the pointer three rows a notch, as
// far as its six rows allow with four shown.
TEST_F(UiXvfbTest, TheWheelScrollsTheListUnderThePointer) {
    const pid_t pid = StartWindow();
    const std::string id = WaitForWindow();
    const std::string xwindow = XWindowOf(pid);
    ASSERT_FALSE(xwindow.empty()) << ReadFile(folder_ + "/window.log");
    // TaskList is at (205,42)-(315,82).
    EXPECT_EQ(XDo({"mousemove", "--window", xwindow, "260", "60", "click", "5"}).status, 0);
    EXPECT_TRUE(WaitForPart(id, "TaskList.1", "enabled,hidden"));
    EXPECT_TRUE(WaitForPart(id, "TaskList.6", "\t205\t72\t110\t10\tenabled,visible"));
    EXPECT_EQ(XDo({"click", "--window", xwindow, "4"}).status, 0);
    EXPECT_TRUE(WaitForPart(id, "TaskList.1", "\t205\t42\t110\t10\tenabled,visible"));
    EXPECT_TRUE(WaitForText(id, "SelLab", ""));  // scrolling selects nothing
}

}  // namespace
}  // namespace kyt::kit::host::testing
