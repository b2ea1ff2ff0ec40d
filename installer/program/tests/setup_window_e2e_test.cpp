// KytGuardSetup.exe's window on host machines, driven through `kythost ui` as a person
// would: its controls and their look, the proposed directory and free space, typing, the
// folder chooser, dropping, a found installation, closing, and the install button's failed
// and successful runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "installer/program/tests/setup_machine.h"
#include "installer/program/tests/window_shot.h"

namespace kyt::installer::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// MatchesRegex has to match the whole label, so "剩余空间:120MB" fits while "剩余空间:未知" does not: at
// least one digit and the MB are required.
const std::string kKnownSpace = "剩余空间:[0-9]+MB";

// One row per control, compared field by field. A null `text` leaves the text unchecked, for the
// two controls whose content depends on the machine; `states` is compared as a whole string, so
// the order of its words counts too.
struct Expected {
    const char* name;
    const char* kind;
    int x, y, width, height;
    const char* text;
    const char* states;
};

TEST(SetupWindow, ShowsTheNamedControlsOfItsLayout) {
    SetupMachine machine;
    ASSERT_TRUE(machine.StartSetup());
    const Expected expected[] = {
        {"CloseBtn", "button", 574, 6, 18, 18, "", "enabled,visible"},
        {"MinBtn", "button", 538, 6, 18, 18, "", "enabled,visible"},
        {"DirPathEd", "edit", 110, 246, 366, 32, nullptr, "enabled,visible"},
        {"SetDirBtn", "button", 486, 246, 79, 34, "更改目录", "enabled,visible"},
        {"SpaseLab", "label", 110, 280, 133, 30, nullptr, "enabled,visible"},
        {"InstallationBtn", "button", 238, 320, 123, 42, "立即安装", "enabled,visible"},
        {"QuickOpt", "option", 19, 384, 140, 20, "创建桌面快捷方式", "enabled,visible,selected"},
        {"Link", "button", 515, 382, 80, 20, "许可使用协议", "enabled,visible"},
    };
    const auto controls = machine.Controls();
    // The size check and the lookups below work together: each expected name must exist and the
    // count must agree, so a control that is not in the table fails the test.
    EXPECT_EQ(controls.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        // Fatal on purpose: `at` on the next line would throw for a name that is not there.
        ASSERT_EQ(controls.count(e.name), 1u);
        const ControlLine& c = controls.at(e.name);
        EXPECT_EQ(c.kind, e.kind);
        // Comparing the four numbers as one vector prints the whole rectangle when any of them
        // differs.
        EXPECT_EQ(std::vector<int>({c.x, c.y, c.width, c.height}),
                  std::vector<int>({e.x, e.y, e.width, e.height}));
        EXPECT_EQ(c.states, e.states);
        if (e.text != nullptr) {
            EXPECT_EQ(c.text, e.text);
        }
    }
    // The tab before the program name and the line break after the title pin both as complete
    // fields, with the title last on its line.
    const Outcome list = machine.Kythost({"ui", "list"});
    EXPECT_THAT(list.out, HasSubstr("\tKytGuardSetup.exe\tKyt·vidoz[免费版]\n"));
}

TEST(SetupWindow, DrawsItsTextsInTheSizesOfTheirFonts) {
    SetupMachine machine;
    ASSERT_TRUE(machine.StartSetup());
    // The picture is taken once, and everything below reads that one moment. Its files go into the
    // machine's own folder and disappear with it. `ok` has to hold before any pixel is read, since
    // At does not check its index against the size of the data.
    Shot shot(machine, machine.root());
    ASSERT_TRUE(shot.ok());
    // Channels count in RGBA order, 0 for red and 2 for blue, so much blue with little red is what
    // makes this point pass as blue.
    EXPECT_GT(shot.At(100, 40, 2), 150) << "the blue top area";
    EXPECT_LT(shot.At(100, 40, 0), 120) << "the blue top area";
    // This point lies in the install button, 7 pixels from its left edge (245 - 238) and halfway
    // down its 42 rows. InkHeight starts 8 pixels in, at 246, so the sample stays clear of the
    // columns searched for text.
    EXPECT_LT(shot.At(245, 341, 0), 80) << "the blue installation_no picture";
    // White text on the blue install button (font 1, 16 px) and blue text of the link on
    // white (font 4, 12 px).
    auto whiteInk = [](const Shot& s, int x, int y) {
        return s.At(x, y, 0) > 200 && s.At(x, y, 1) > 200 && s.At(x, y, 2) > 200;
    };
    // The white background has full red and is ruled out by the first condition; the second one
    // rules out dark pixels.
    auto blueInk = [](const Shot& s, int x, int y) {
        return s.At(x, y, 0) < 180 && s.At(x, y, 2) > 180;
    };
    // For the button at 238,320 of size 123x42 this searches columns 246 to 352 and rows 322 to
    // 359. For the link at 515,382 of size 80x20 it searches columns 523 to 586 and rows 384 to
    // 399.
    const int install = shot.InkHeight(machine.Control("InstallationBtn"), whiteInk);
    const int link = shot.InkHeight(machine.Control("Link"), blueInk);
    EXPECT_GE(install, 13);
    EXPECT_LE(install, 20);
    EXPECT_GE(link, 9);
    EXPECT_LE(link, 14);
    // The two ranges above overlap at 13 and 14, so two texts of one size, both 14 rows high,
    // would pass them. The difference shows that two font sizes are really in use.
    EXPECT_GE(install - link, 3);
}

TEST(SetupWindow, ProposesDriveDOnlyWhenItsFreeSpaceIsKnown) {
    struct Case {
        bool withD;
        const char* base;
    };
    // Each case gets a machine of its own, because the proposal is looked at as the window opens
    // and D: has to be present or gone before that.
    for (const Case& c : {Case{true, "D:\\KytSoft\\Guard_"}, Case{false, "C:\\KytSoft\\Guard_"}}) {
        SCOPED_TRACE(c.base);
        SetupMachine machine;
        if (!c.withD) {
            // A D: whose folder is gone reports no free space.
            std::filesystem::remove_all(machine.root() + "/drives/D");
        }
        ASSERT_TRUE(machine.StartSetup());
        const std::string directory = machine.Control("DirPathEd").text;
        EXPECT_THAT(directory, StartsWith(c.base));
        // The base is 17 characters long, so "D:\KytSoft\Guard_123456" leaves "123456". The match
        // covers the whole rest: neither fewer nor more than six digits pass.
        EXPECT_THAT(directory.substr(std::string(c.base).size()), MatchesRegex("[0-9]{6}"));
        EXPECT_THAT(machine.Control("SpaseLab").text, MatchesRegex(kKnownSpace));
    }
}

TEST(SetupWindow, TypingADirectoryUpdatesTheFreeSpaceLabel) {
    SetupMachine machine;
    ASSERT_TRUE(machine.StartSetup());
    // Q: is a drive the machine does not have, so its space is unknown. The label is read straight
    // afterwards without polling, which means it has to be up to date by the time `ui type`
    // returns.
    ASSERT_EQ(machine.Ui("type", {"DirPathEd", "Q:\\KytSoft"}).status, 0);
    EXPECT_EQ(machine.Control("SpaseLab").text, "剩余空间:未知");
    // Going back to a real drive shows that the unknown state is not final.
    ASSERT_EQ(machine.Ui("type", {"DirPathEd", "C:\\KytSoft\\Guard"}).status, 0);
    EXPECT_THAT(machine.Control("SpaseLab").text, MatchesRegex(kKnownSpace));
    EXPECT_EQ(machine.Control("DirPathEd").text, "C:\\KytSoft\\Guard");
}

TEST(SetupWindow, DroppingTakesTheFirstItemAndOnlyAFolder) {
    SetupMachine machine;
    ASSERT_TRUE(machine.StartSetup());
    // Starting from a drive without known space makes sure that the figure checked after the drop
    // comes from the dropped folder and not from the proposal.
    ASSERT_EQ(machine.Ui("type", {"DirPathEd", "Q:\\"}).status, 0);
    // Both items are folders, so either could be taken; only the order decides.
    ASSERT_EQ(machine.Ui("drop", {"C:\\KytTest", "C:\\Windows"}).status, 0);
    EXPECT_EQ(machine.Control("DirPathEd").text, "C:\\KytTest");
    EXPECT_THAT(machine.Control("SpaseLab").text, MatchesRegex(kKnownSpace));
    EXPECT_EQ(machine.Boxes(), "");

    // Here the first item is a file and the second a usable folder. The folder must not be taken
    // in its place: the box appears and the directory of the previous drop stays.
    ASSERT_EQ(machine.Ui("drop", {"C:\\KytTest\\KytGuardSetup.exe", "C:\\Windows"}).status, 0);
    EXPECT_TRUE(SetupMachine::WaitUntil(
        [&] { return machine.Boxes().find("只支持拖拽目录！") != std::string::npos; }, 10));
    const std::string boxes = machine.Boxes();
    EXPECT_THAT(boxes, HasSubstr("  0x00000030  "));
    EXPECT_THAT(boxes, HasSubstr("  提醒  只支持拖拽目录！\n"));
    EXPECT_EQ(machine.Control("DirPathEd").text, "C:\\KytTest");
}

TEST(SetupWindow, TheDirectoryButtonTakesTheChosenFolder) {
    struct Case {
        const char* answer;
        const char* directory;  // null: the proposal stays
    };
    for (const Case& c : {Case{"folder=C:\\KytTest", "C:\\KytTest"}, Case{"folder=", nullptr}}) {
        SCOPED_TRACE(c.answer);
        SetupMachine machine;
        ASSERT_TRUE(machine.StartSetup());
        // Kept before the click, because the cancelled case has to end with exactly this text.
        const std::string proposal = machine.Control("DirPathEd").text;
        // The answer has to be queued before the click, as the chooser takes it from the queue
        // when it opens. An empty folder stands for a cancelled chooser.
        ASSERT_EQ(machine.Kythost({"answer", c.answer}).status, 0);
        ASSERT_EQ(machine.Ui("click", {"SetDirBtn"}).status, 0);
        EXPECT_EQ(machine.Control("DirPathEd").text, c.directory ? c.directory : proposal);
        EXPECT_THAT(machine.Control("SpaseLab").text, MatchesRegex(kKnownSpace));
        // Without this check the cancelled case would also pass if the button did nothing at all,
        // since the directory stays the same either way.
        EXPECT_EQ(machine.Kythost({"answer"}).out, "") << "the chooser took the answer";
    }
}

// The number of boxes shown so far with `text`.
std::size_t BoxCount(const SetupMachine& machine, const std::string& text) {
    // One copy of the list is searched, so the count belongs to a single moment even if another
    // box appears meanwhile.
    const std::string boxes = machine.Boxes();
    std::size_t count = 0;
    // Counts occurrences, which equals the number of boxes as long as `text` stands once in each.
    // `text` must not be empty, as an empty text is found at every position.
    for (std::size_t at = boxes.find(text); at != std::string::npos;
         at = boxes.find(text, at + 1)) {
        ++count;
    }
    return count;
}

TEST(SetupWindow, AFoundInstallationFixesTheDirectory) {
    SetupMachine machine;
    // An installation as detection finds one: the service program, with its file version,
    // registered as the application service.
    const std::string folder = machine.HostPath("C:\\KytSoft\\Guard_111111");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KYT_SERVICE_PROGRAM, folder + "/KytGdSvc.exe");
    ASSERT_EQ(machine
                  .Kythost({"sc", "create", "KytGdSvc",
                            "binPath=", "\"C:\\KytSoft\\Guard_111111\\KytGdSvc.exe\""})
                  .status,
              0);
    ASSERT_TRUE(machine.StartSetup());

    ControlLine edit = machine.Control("DirPathEd");
    EXPECT_EQ(edit.text, "C:\\KytSoft\\Guard_111111");
    EXPECT_TRUE(edit.Has("readonly"));
    EXPECT_THAT(machine.Control("SpaseLab").text, MatchesRegex(kKnownSpace));
    const Outcome typed = machine.Ui("type", {"DirPathEd", "C:\\Other"});
    EXPECT_EQ(typed.status, 1);
    EXPECT_THAT(typed.err, HasSubstr("error 5"));

    ASSERT_EQ(machine.Ui("click", {"SetDirBtn"}).status, 0);
    EXPECT_TRUE(SetupMachine::WaitUntil(
        [&] { return machine.Boxes().find("只能进行覆盖安装升级") != std::string::npos; }, 10));
    EXPECT_THAT(
        machine.Boxes(),
        HasSubstr("  提醒  当前系统已安装3.0.0.0版的Kyt·免费防篡改系统，只能进行覆盖安装升级。\n"));
    EXPECT_EQ(machine.Control("DirPathEd").text, "C:\\KytSoft\\Guard_111111");

    // A dropped folder cannot replace it either: the same warning, the directory kept.
    ASSERT_EQ(machine.Ui("drop", {"C:\\KytTest"}).status, 0);
    EXPECT_TRUE(SetupMachine::WaitUntil(
        [&] { return BoxCount(machine, "只能进行覆盖安装升级") == 2; }, 10));
    edit = machine.Control("DirPathEd");
    EXPECT_EQ(edit.text, "C:\\KytSoft\\Guard_111111");
    EXPECT_TRUE(edit.Has("readonly"));
}

TEST(SetupWindow, AFailedInstallationLeavesTheButtonUsableAgain) {
    SetupMachine machine;
    ASSERT_TRUE(machine.StartSetup());
    // A drive the machine does not have: the directory cannot be made.
    ASSERT_EQ(machine.Ui("type", {"DirPathEd", "Q:\\KytSoft\\Guard"}).status, 0);
    // The list of boxes only grows, so the total expected after a click equals the attempt: 1
    // after the first, 2 after the second. Counting from 1 lets `attempt` serve as both.
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(machine.Ui("click", {"InstallationBtn"}).status, 0);
        EXPECT_TRUE(SetupMachine::WaitUntil(
            [&] { return BoxCount(machine, "创建目录失败!") == attempt; }, 20));
        // The button's return is awaited separately from the box, so neither has to come first.
        // The next round's click needs the button enabled again.
        EXPECT_TRUE(SetupMachine::WaitUntil(
            [&] {
                // Text and state are taken from one reading, so they cannot come from two
                // different moments.
                const ControlLine button = machine.Control("InstallationBtn");
                return button.text == "立即安装" && button.Has("enabled");
            },
            20));
    }
    EXPECT_TRUE(machine.SetupRunning());
    EXPECT_EQ(machine.Control("SetDirBtn").states, "enabled,visible");
}

TEST(SetupWindow, ClosingEndsTheProgramWithExitCodeZero) {
    enum class How { kCloseButton, kSystemClose, kCloseButtonWhileInstalling };
    for (How how : {How::kCloseButton, How::kSystemClose, How::kCloseButtonWhileInstalling}) {
        SCOPED_TRACE(static_cast<int>(how));
        SetupMachine machine({}, KYT_INSTALLING_SETUP_PROGRAM);
        // The watching start is needed here, because ExitReport has an exit code to give only for
        // a program started this way.
        ASSERT_TRUE(machine.StartSetupAndWatch());
        if (how == How::kCloseButtonWhileInstalling) {
            // The worker is then in the service start's waits, or already failed.
            ASSERT_EQ(machine.Ui("type", {"DirPathEd", "C:\\KytSoft\\Guard_e2e"}).status, 0);
            ASSERT_EQ(machine.Ui("click", {"InstallationBtn"}).status, 0);
            // A plain pause rather than a wait for a state: closing must work whether the worker
            // is still busy or has already given up.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const Outcome closed =
            how == How::kSystemClose ? machine.Ui("close") : machine.Ui("click", {"CloseBtn"});
        // A click that ends the program may find it gone before it answers (1400).
        EXPECT_TRUE(closed.status == 0 || closed.err.find("error 1400") != std::string::npos)
            << closed.err;
        // This waits for the program's end, so it has to come before the check that nothing runs.
        // A program that hangs on closing gives "" after 30 seconds and fails here.
        EXPECT_EQ(machine.ExitReport(30), "exit code 0");
        EXPECT_FALSE(machine.SetupRunning());
        EXPECT_EQ(machine.Kythost({"ui", "list"}).out, "");
    }
}

// A fresh installation, once as the window opens and once with the desktop-shortcut option
// cleared first: the worker sees the option as it is when it gets there.
class SetupInstallation : public ::testing::TestWithParam<bool> {};

TEST_P(SetupInstallation, APressedButtonInstallsTheProduct) {
    const bool clearOption = GetParam();
    SetupMachine machine({}, KYT_INSTALLING_SETUP_PROGRAM);
    ASSERT_TRUE(machine.StartSetup());
    if (clearOption) {
        // A click toggles the option, which is selected when the window opens. The check below
        // confirms the direction before the installation relies on it.
        ASSERT_EQ(machine.Ui("click", {"QuickOpt"}).status, 0);
        ASSERT_FALSE(machine.Control("QuickOpt").Has("selected"));
    }
    ASSERT_EQ(machine.Ui("type", {"DirPathEd", "C:\\KytSoft\\Guard_e2e"}).status, 0);
    ASSERT_EQ(machine.Ui("click", {"InstallationBtn"}).status, 0);
    // While the worker runs (its service start alone waits 7 s), the directory button is
    // inert: a queued folder stays unanswered.
    const ControlLine busy = machine.Control("InstallationBtn");
    // The button, the picture and the directory are all captured while the worker is busy and
    // judged only after it has ended, so that no check delays the captures beyond the busy time.
    const Shot busyShot(machine, machine.root());
    ASSERT_EQ(machine.Kythost({"answer", "folder=C:\\KytTest"}).status, 0);
    ASSERT_EQ(machine.Ui("click", {"SetDirBtn"}).status, 0);
    const std::string directory = machine.Control("DirPathEd").text;
    // A successful installation ends the installer; a failed one shows its box.
    const bool ended = SetupMachine::WaitUntil(
        [&] {
            return !machine.SetupRunning() || machine.Boxes().find("  提醒  ") != std::string::npos;
        },
        120);
    ASSERT_TRUE(ended);
    EXPECT_EQ(machine.Boxes(), "");
    EXPECT_EQ(busy.text, "安装中...");
    EXPECT_TRUE(busy.Has("disabled"));
    ASSERT_TRUE(busyShot.ok());
    // The same pixel has red below 80 in the idle picture, so a value above 120 shows that the
    // picture was exchanged.
    EXPECT_GT(busyShot.At(245, 341, 0), 120) << "the grey installation_start picture";
    EXPECT_EQ(directory, "C:\\KytSoft\\Guard_e2e");
    // The folder queued during the run is still there, which proves that the click opened no
    // chooser.
    EXPECT_THAT(machine.Kythost({"answer"}).out, HasSubstr("C:\\KytTest"));
    ASSERT_TRUE(SetupMachine::WaitUntil([&] { return !machine.SetupRunning(); }, 30));
    // Only the installer's own window has to be gone. The list is not required to be empty, as the
    // installed product may show windows of its own.
    EXPECT_EQ(machine.Kythost({"ui", "list"}).out.find("KytGuardSetup.exe"), std::string::npos);
    const std::string installed = machine.HostPath("C:\\KytSoft\\Guard_e2e");
    for (const char* file : {"KytGdSvc.exe", "KytGuard.exe", "config.db"}) {
        EXPECT_TRUE(std::filesystem::exists(installed + "/" + file)) << file;
    }
    EXPECT_EQ(machine.Kythost({"sc", "query", "KytGuard"}).status, 0);
    // The spelling differs from the file name in one letter's case; Windows compares service names
    // without regard to case.
    EXPECT_EQ(machine.Kythost({"sc", "query", "KytGDSvc"}).status, 0);
    const std::string shortcut =
        machine.HostPath("C:\\Users\\Administrator\\Desktop\\Kyt·vidoz[免费版].lnk");
    EXPECT_EQ(std::filesystem::exists(shortcut), !clearOption);
}

// Whether a mount of the machine's drives is there (the host driver's filter).
bool Filtered(const SetupMachine& machine) {
    return ReadFile("/proc/self/mounts").find(" " + machine.root() + "/drives/") !=
           std::string::npos;
}

// A shell line under a time limit (the drives may be filtered); its exit status.
int Shell(const std::string& line) {
    const int status = std::system(("timeout -s KILL 15 sh -c '" + line + "' 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The service marks its start good a second after its first configuration pass; a product
// stopped before would start its driver five minutes late (the crash guard).
bool WaitForGoodStart(const SetupMachine& machine) {
    const std::string record = machine.HostPath("C:\\Windows\\KytGuard.db");
    return SetupMachine::WaitUntil([&] { return Shell("grep -q SYSOK=1 \"" + record + "\"") == 0; },
                                   60);
}

bool StopProduct(const SetupMachine& machine) {
    machine.Kythost({"sc", "stop", "KytGdSvc"});
    return SetupMachine::WaitUntil([&] { return !Filtered(machine); }, 60);
}

// The site task in force: appending to the page is refused.
bool SiteGuarded(const SetupMachine& machine) {
    const std::string page = machine.HostPath("D:\\site\\index.html");
    return SetupMachine::WaitUntil([&] { return Shell("echo x >> \"" + page + "\"") != 0; }, 60);
}

// An upgrade over the running product, started from drive C:, which the product's driver
// filters: pressing 立即安装 stops the product and with it that filter, and the installer
// goes on from memory. The product runs again, with the same config.db and its task.
TEST(SetupUpgrade, OverTheRunningProductFromAFilteredDriveKeepsItsConfiguration) {
    SetupMachine machine({}, KYT_INSTALLING_SETUP_PROGRAM);
    const std::string installed = machine.HostPath("C:\\KytSoft\\Guard_e2e");
    std::filesystem::create_directories(machine.HostPath("D:\\site"));
    std::ofstream(machine.HostPath("D:\\site\\index.html")) << "<html>home</html>";
    ASSERT_TRUE(machine.StartSetup());
    ASSERT_EQ(machine.Ui("type", {"DirPathEd", "C:\\KytSoft\\Guard_e2e"}).status, 0);
    ASSERT_EQ(machine.Ui("click", {"InstallationBtn"}).status, 0);
    ASSERT_TRUE(SetupMachine::WaitUntil([&] { return !machine.SetupRunning(); }, 120))
        << machine.Boxes();
    ASSERT_TRUE(WaitForGoodStart(machine));

    // A task added while the product was stopped, then the product running with it.
    ASSERT_TRUE(StopProduct(machine));
    const Outcome added = machine.Kyttool({"task", "add", installed + "/config.db", "D:\\site"});
    ASSERT_EQ(added.status, 0) << added.err;
    const std::string configuration = ReadFile(installed + "/config.db");
    ASSERT_EQ(machine.Kythost({"sc", "start", "KytGdSvc"}).status, 0);
    ASSERT_TRUE(SiteGuarded(machine));
    ASSERT_TRUE(WaitForGoodStart(machine));
    ASSERT_TRUE(Filtered(machine));

    // The same installer again, from the filtered drive C:.
    ASSERT_TRUE(machine.StartSetup());
    const ControlLine edit = machine.Control("DirPathEd");
    EXPECT_EQ(edit.text, "C:\\KytSoft\\Guard_e2e");
    EXPECT_TRUE(edit.Has("readonly"));
    ASSERT_EQ(machine.Kythost({"answer", "yes"}).status, 0);
    ASSERT_EQ(machine.Ui("click", {"InstallationBtn"}).status, 0);
    ASSERT_TRUE(SetupMachine::WaitUntil([&] { return !machine.SetupRunning(); }, 120))
        << machine.Boxes();
    const std::string boxes = machine.Boxes();
    EXPECT_EQ(BoxCount(machine, "  提醒  "), 1u) << boxes;
    EXPECT_THAT(boxes, HasSubstr("检查到已经安装3.0.0.0版本，是否覆盖安装？"));

    EXPECT_THAT(machine.Kythost({"sc", "query", "KytGdSvc"}).out, HasSubstr("RUNNING"));
    EXPECT_TRUE(SiteGuarded(machine)) << machine.Kythost({"dbgview"}).out;
    ASSERT_TRUE(WaitForGoodStart(machine));
    ASSERT_TRUE(StopProduct(machine));
    EXPECT_EQ(ReadFile(installed + "/config.db"), configuration);
    EXPECT_THAT(ReadFile(machine.HostPath("C:\\Windows\\KytGuard.db")),
                HasSubstr("apppath=C:\\KytSoft\\Guard_e2e\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Option, SetupInstallation, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // These words become the last part of the test names. GoogleTest
                             // requires them to be unique and allows no blanks or punctuation.
                             return param.param ? "ShortcutOptionCleared" : "AsOpened";
                         });

}  // namespace
}  // namespace kyt::installer::testing
