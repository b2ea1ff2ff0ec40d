// kythost init and the words of the command line: what they store, what they refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools/kythost/tests/kythost_runner.h"

namespace kyt::kythost::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks which words kythost accepts, what init stores from them in the root's machine file, and
// how refusals are worded. Each test has its own machine; tests about later commands run init
// first, so that a failure comes from the word under test. Run works on the test's machine without
// being told its root, while RunWords takes the full command line and so serves the --root and
// help cases. Several refusals also compare files, because a correct message alone does not show
// that nothing was written.
TEST(KythostInit, StoresAMappedFolderGivenRelativeAsAbsolute) {
    KythostMachine machine;
    const std::string web = machine.folder() + "/www";
    std::filesystem::create_directories(web);
    // Relative to the test's working directory, so it names the right folder only if kythost runs
    // in that same directory.
    const std::string relative = std::filesystem::relative(web).string();
    ASSERT_NE(relative[0], '/');
    Outcome init = machine.Run({"init", "--map", "D:=" + relative});
    ASSERT_EQ(init.status, 0) << init.err;
    // The | after the path fixes its end, so a longer stored path would not match.
    EXPECT_THAT(ReadAll(machine.root() + "/machine"), HasSubstr("drive=D:|" + web + "|"));
    EXPECT_THAT(machine.Run({"drives"}).out, HasSubstr("D:  \\Device\\HarddiskVolume3  " + web));
}

TEST(KythostInit, RefusesNamesThatLeaveTheRootOrBreakTheSettings) {
    KythostMachine machine;
    const std::string piped = machine.folder() + "/a|b";
    const std::string broken = machine.folder() + "/a\nb";
    // Both folders really exist, so init refuses them for the character in the name and not
    // because they are missing.
    std::filesystem::create_directories(piped);
    std::filesystem::create_directories(broken);
    // The settings hold one key=value on each line, with | between the parts of a drive. A line
    // break in a name could add a setting such as width=32, and a | could shift the parts.
    const std::vector<std::string> cases[] = {
        {"--user", "../../../escaped"},
        {"--user", "a\nwidth=32"},
        {"--user", "a|b"},
        {"--user", ".."},
        {"--map", "D:=" + piped},
        {"--map", "D:=" + broken},
    };
    for (const std::vector<std::string>& words : cases) {
        std::vector<std::string> args = {"init"};
        args.insert(args.end(), words.begin(), words.end());
        Outcome init = machine.Run(args);
        EXPECT_EQ(init.status, 1) << words[1];
        EXPECT_THAT(init.err, HasSubstr("error 87: ")) << words[1];
        EXPECT_EQ(std::count(init.err.begin(), init.err.end(), '\n'), 1) << init.err;
        // Each case needs a root without settings, as an existing machine would be refused for
        // another reason.
        EXPECT_FALSE(std::filesystem::exists(machine.root() + "/machine")) << words[1];
    }
    EXPECT_FALSE(std::filesystem::exists(machine.folder() + "/escaped"));
    EXPECT_FALSE(std::filesystem::exists(machine.root() + "/drives/escaped"));
}

TEST(KythostInit, KeepsAnExistingMachineUnlessAskedToReset) {
    KythostMachine machine;
    const std::string web = machine.folder() + "/www";
    std::filesystem::create_directories(web);
    ASSERT_EQ(machine.Run({"init", "--map", "D:=" + web}).status, 0);
    // Kept to compare byte for byte after the refused init, which asks for another width and must
    // not change even that.
    const std::string settings = ReadAll(machine.root() + "/machine");

    Outcome again = machine.Run({"init", "--width", "32"});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("error 183: a host machine already exists"));
    EXPECT_THAT(again.err, HasSubstr("--reset"));
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(ReadAll(machine.root() + "/machine"), settings);

    // The same request as before with --reset added, so this word alone makes the difference.
    Outcome reset = machine.Run({"init", "--reset", "--width", "32"});
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(reset.out, "host machine reset at " + machine.root() + "\n");
    EXPECT_THAT(ReadAll(machine.root() + "/machine"), HasSubstr("width=32"));
}

TEST(KythostWords, RootHelpAndUsage) {
    KythostMachine machine;
    // With a valid machine in place, the errors below can come only from the empty root.
    ASSERT_EQ(machine.Run({"init"}).status, 0);
    Outcome empty = machine.RunWords({"--root", "", "drives"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_THAT(empty.err, HasSubstr("error 87: usage"));
    EXPECT_EQ(empty.out, "");
    // The joined spelling is tried as well: --root= with nothing after it is an empty root, not an
    // absent option.
    Outcome joinedEmpty = machine.RunWords({"--root=", "drives"});
    EXPECT_EQ(joinedEmpty.status, 1);
    EXPECT_THAT(joinedEmpty.err, HasSubstr("error 87: usage"));

    Outcome joined = machine.RunWords({"--root=" + machine.root(), "drives"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_THAT(joined.out, HasSubstr(machine.root() + "/drives/C"));

    // Help works without a root and without any other word.
    for (const char* word : {"help", "-h", "--help"}) {
        Outcome help = machine.RunWords({word});
        EXPECT_EQ(help.status, 0) << word;
        EXPECT_THAT(help.out, HasSubstr("kythost sc query|start|stop|delete|create")) << word;
        EXPECT_THAT(help.out, HasSubstr("kythost reg query|add|delete")) << word;
        EXPECT_THAT(help.out, HasSubstr("run WINPATH and sc create binPath= take Windows paths"))
            << word;
    }
}

TEST(KythostWords, AHostPathGivenToRunIsNamedAsOne) {
    KythostMachine machine;
    ASSERT_EQ(machine.Run({"init"}).status, 0);
    Outcome run = machine.Run({"run", "/bin/true"});
    EXPECT_EQ(run.status, 1);
    // The message speaks of the kind of path, not of a missing file.
    EXPECT_THAT(run.err, HasSubstr("/bin/true is a host path; run takes a Windows path"));

    // The same for a service registered with a host path as its command line.
    ASSERT_EQ(machine.Run({"sc", "create", "KytHostPath", "binPath=", "/bin/true"}).status, 0);
    // sc create accepted the host path above; it is named only when a start tries to use it.
    Outcome start = machine.Run({"sc", "start", "KytHostPath"});
    EXPECT_EQ(start.status, 1);
    EXPECT_THAT(start.err, HasSubstr("its binPath /bin/true is a host path"));
}

TEST(KythostWords, ABadSettingsLineIsNamedWithItsFileAndNumber) {
    KythostMachine machine;
    ASSERT_EQ(machine.Run({"init"}).status, 0);
    // Adds a comment line, which is accepted, and then a width that is refused, so the bad line is
    // the last one.
    std::ofstream(machine.root() + "/machine", std::ios::app) << "# note\nwidth=48\n";
    const std::string settings = ReadAll(machine.root() + "/machine");
    const auto bad = std::count(settings.begin(), settings.end(), '\n');
    Outcome drives = machine.Run({"drives"});
    EXPECT_EQ(drives.status, 1);
    EXPECT_THAT(drives.err, HasSubstr("error 13: The data is invalid. (" + machine.root() +
                                      "/machine, line " + std::to_string(bad) + ")"));
}

// No message keeps Windows' "%1" place or falls back to a bare number.
TEST(KythostWords, ErrorTextsAreWindowsMessages) {
    KythostMachine machine;
    ASSERT_EQ(machine.Run({"init"}).status, 0);
    std::filesystem::create_directories(machine.root() + "/drives/C/t");
    std::ofstream(machine.root() + "/drives/C/t/text.exe") << "not a program\n";
    // Made executable, so that the run fails because of the file's content and not its
    // permissions.
    std::filesystem::permissions(machine.root() + "/drives/C/t/text.exe",
                                 std::filesystem::perms::owner_all);
    // The first path is the text file just written, since drives/C/t is C:\t. The second needs no
    // file: 300 letters and .exe are beyond Windows' usual limit of 260 characters for a path.
    const struct {
        std::string program;
        const char* text;
    } cases[] = {
        {"C:\\t\\text.exe", "error 193: The program is not a valid Win32 application."},
        {"C:\\" + std::string(300, 'a') + ".exe",
         "error 206: The filename or extension is too long."},
    };
    for (const auto& c : cases) {
        Outcome run = machine.Run({"run", c.program});
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(c.text));
        // Windows' own text for 193 begins with %1, where the program's name belongs.
        EXPECT_THAT(run.err, Not(HasSubstr("%1")));
        EXPECT_THAT(run.err, Not(HasSubstr("Windows error")));
    }
}

}  // namespace
}  // namespace kyt::kythost::testing
