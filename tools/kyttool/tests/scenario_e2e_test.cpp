// Runs the real kyttool binary on scenario files and compares what it prints.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/wire.h"
#include "tools/kythost/tests/child_process.h"
#include "tools/scenario/tests/scenario_files.h"

namespace fs = std::filesystem;

namespace {

using kyt::kythost::testing::CapturedRun;
using kyt::scenario::testing::ReadWholeFile;
using kyt::scenario::testing::ScenarioFolder;

void WriteAll(const fs::path& path, const void* bytes, size_t length) {
    // Binary mode keeps the image bytes and the line ends exactly as given.
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
}

// A fresh folder per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the folder's name over the X's, so it needs a buffer of its own that can
        // be changed. If it fails the path stays empty, and the destructor then removes nothing.
        std::string pattern = (fs::temp_directory_path() / "kyt-scenario-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        // With an error_code, a file that cannot be removed does not throw out of the destructor.
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Runs kyttool with args in folder cwd, stdin from the text given.
CapturedRun RunTool(const std::vector<std::string>& args, const std::string& input,
                    const fs::path& cwd) {
    std::vector<std::string> words{KYTTOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return kyt::kythost::testing::RunCaptured(words, input, cwd.string());
}

// The parameter is the base name of a scenario: NAME.txt is run and its output compared with
// NAME.expected.
class ScenarioFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ScenarioFile, PrintsItsExpectedOutput) {
    const fs::path scenario = ScenarioFolder() / (GetParam() + ".txt");
    const fs::path expected = ScenarioFolder() / (GetParam() + ".expected");
    // A scenario without its .expected file fails here and is not passed over.
    ASSERT_TRUE(fs::exists(expected)) << expected;
    // Run from the temporary folder, so a scenario cannot lean on the folder the tests were
    // started in.
    const CapturedRun run = RunTool({"scenario", scenario.string()}, "", fs::temp_directory_path());
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, ReadWholeFile(expected));
}

INSTANTIATE_TEST_SUITE_P(Folder, ScenarioFile,
                         ::testing::ValuesIn(kyt::scenario::testing::ScenarioNames()),
                         [](const auto& param) {
                             // GoogleTest does not take every character of a file name in a test
                             // name, a dash for one, so the name goes through TestNameOf.
                             return kyt::scenario::testing::TestNameOf(param.param);
                         });

// A 607,752-byte image with one prefix rule forbidding Modify under \Device\V2\web\.
std::unique_ptr<kyt::wire::RuleSetImage> WebRuleImage() {
    // make_unique value-initialises the image, so no field is left unset, and keeps more than half
    // a megabyte off the stack.
    auto image = std::make_unique<kyt::wire::RuleSetImage>();
    image->ruleCount = 1;
    image->protectionEnabled = 1;
    image->recordingEnabled = 1;
    image->rules[0].denyModify = 1;
    const char path[] = "\\Device\\V2\\web\\";
    // The closing NUL is not part of the rule: sizeof path is 16, and 15 bytes are copied and
    // counted.
    std::memcpy(image->rules[0].path, path, sizeof path - 1);
    image->rules[0].pathLength = static_cast<int32_t>(sizeof path - 1);
    return image;
}

constexpr char kUseRules[] =
    "rules rules.bin\n"
    "process 5 w.exe \\Device\\V1\\w.exe\n"
    "request major=4 path=\\Device\\V2\\web\\a pid=5\n"
    "settings\n";
// One line each for rules, request and settings; process prints nothing. The request lies under
// the image's prefix and is denied, and as recording is on, that denial is the one record queued.
constexpr char kRulesApplied[] =
    "status 0x00000000\n"
    "deny\n"
    "protection=1 selfguard=0 recording=1 skipexplorer=0 rules=1 prefix= drivemap=0 queued=1\n";

TEST(ScenarioCli, RulesFileIsFoundFromTheScenarioFolder) {
    TempDir dir;
    // The tool is started in this folder, which has no rules.bin, so the file can only be found
    // beside s.txt.
    fs::create_directory(dir.path() / "elsewhere");
    const auto image = WebRuleImage();
    WriteAll(dir.path() / "rules.bin", image.get(), sizeof *image);
    WriteAll(dir.path() / "s.txt", kUseRules, sizeof kUseRules - 1);
    const CapturedRun run =
        RunTool({"scenario", (dir.path() / "s.txt").string()}, "", dir.path() / "elsewhere");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, kRulesApplied);
}

TEST(ScenarioCli, ReadsStdinWithoutFileAndFindsRulesFromTheCurrentFolder) {
    TempDir dir;
    const auto image = WebRuleImage();
    WriteAll(dir.path() / "rules.bin", image.get(), sizeof *image);
    const CapturedRun run = RunTool({"scenario"}, kUseRules, dir.path());
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, kRulesApplied);
}

TEST(ScenarioCli, CrlfLinesAndAnEmptyInputAreRead) {
    TempDir dir;
    const CapturedRun crlf =
        RunTool({"scenario"}, "# comment\r\n\r\nprefix \\P\\\r\nsettings\r\n", dir.path());
    EXPECT_EQ(crlf.exit, 0);
    EXPECT_EQ(crlf.out,
              "status 0x00000000\n"
              "protection=0 selfguard=0 recording=0 skipexplorer=0 rules=0 prefix=\\P\\ "
              "drivemap=0 queued=0\n");
    const CapturedRun empty = RunTool({"scenario"}, "", dir.path());
    EXPECT_EQ(empty.exit, 0);
    EXPECT_EQ(empty.out, "");
}

TEST(ScenarioCli, UnopenableFileExitsOneWithAOneLineReason) {
    TempDir dir;
    // The second case is the folder itself. Linux lets a directory be opened for reading and fails
    // only the read, so a test of the open alone would not notice it.
    for (const fs::path& file : {dir.path() / "missing.txt", dir.path()}) {
        const CapturedRun run = RunTool({"scenario", file.string()}, "", dir.path());
        EXPECT_EQ(run.exit, 1) << file;
        EXPECT_EQ(run.out, "") << file;
        ASSERT_FALSE(run.err.empty()) << file;
        EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        // One newline in all means the reason is a single line that is properly ended.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(ScenarioCli, MoreThanOneFileIsAUsageError) {
    const CapturedRun run = RunTool({"scenario", "a.txt", "b.txt"}, "", fs::temp_directory_path());
    // Wrong usage exits with 2, a file that cannot be read with 1.
    EXPECT_EQ(run.exit, 2);
    EXPECT_NE(run.err.find("usage: kyttool scenario [FILE]"), std::string::npos) << run.err;
}

TEST(ScenarioCli, DriverTracesGoToStderrOnly) {
    // The request comes before the process line for 9, and no line at all describes 10, which the
    // launch names.
    const CapturedRun run = RunTool({"scenario"},
                                    "ruleset protection=1\nsendrules\n"
                                    "request major=3 path=\\x pid=9\n"
                                    "process 9 p.exe \\p.exe\n"
                                    "launch parent=9 pid=10 create=1 creator=9\n",
                                    fs::temp_directory_path());
    EXPECT_EQ(run.out, "status 0x00000000\npass\nrun\n");
    EXPECT_EQ(run.err, "trace: 获取进程路径失败\n");
}

// The core speaks code page 936 whatever ANSI page the host machine is set to.
TEST(ScenarioCli, RecordsPrefixAndTracesAreReadAs936OnAnyMachine) {
    TempDir machine;
    // The machine file names code page 1252, which has no Chinese characters. Had the tool used
    // the host's page, the paths below could not come back unchanged.
    const std::string settings =
        "width=64\nwindows=C:\\Windows\nuser=Administrator\n"
        "codepage=1252\nadmin=1\n";
    WriteAll(machine.path() / "machine", settings.data(), settings.size());
    // RunTool cannot pass a variable, so it is set in the test's own process for the length of the
    // run.
    ASSERT_EQ(setenv("KYT_HOST_ROOT", machine.path().c_str(), 1), 0);
    const CapturedRun run = RunTool({"scenario"},
                                    "ruleset protection=1 recording=1\n"
                                    "rule path=\\网站\\ deny=modify\nsendrules\n"
                                    "process 9 p.exe \\p.exe\n"
                                    "request major=4 path=\\网站\\a pid=9\ndrain\n"
                                    "prefix \\安装\\\nsettings\n"
                                    "launch parent=9 pid=10 create=1 creator=9\n",
                                    fs::temp_directory_path());
    // Removed before the comparisons, so that later tests in this process run without it.
    unsetenv("KYT_HOST_ROOT");
    // The 36 returned bytes show the code page: the record has 24 single-byte characters and 6
    // Chinese ones of two bytes each. In UTF-8 it would be 42. After the drain the settings line
    // shows queued=0.
    EXPECT_EQ(run.out,
              "status 0x00000000\ndeny\nreturned 36\n"
              "拦截|9|p.exe|\\p.exe|修改|\\网站\\a\\{#}\n"
              "status 0x00000000\n"
              "protection=1 selfguard=0 recording=1 skipexplorer=0 rules=1 prefix=\\安装\\ "
              "drivemap=0 queued=0\nrun\n");
    EXPECT_EQ(run.err, "trace: 获取进程路径失败\n");
}

}  // namespace
