// Runs the real kyttool binary on scenario files and compares what it prints.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/wire.h"

namespace fs = std::filesystem;

namespace {

// exitCode stays -1 when the program could not be started, and is also -1 when a signal ended it.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps line ends as they are. A file that cannot be opened reads as empty text, so
// RunTool returns empty outputs if nothing was spawned.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes raw bytes, so it can store a rules image as well as text.
void WriteAll(const fs::path& path, const void* bytes, size_t length) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
}

// A fresh folder per test, removed afterwards.
class TempDir {
  public:
    // mkdtemp writes the real name into pattern. If it fails, path_ stays empty and the destructor
    // removes nothing.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kyt-scenario-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Runs kyttool with args in folder cwd, stdin from the text given.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input,
                const fs::path& cwd) {
    // A folder apart from cwd, so the captured streams do not appear among the files the tool
    // works with. It is removed on return, after both outputs have been read.
    TempDir io;
    const fs::path in = io.path() / "in", out = io.path() / "out", err = io.path() / "err";
    WriteAll(in, input.data(), input.size());
    std::vector<std::string> words{KYTTOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must not change from here until the spawn.
    // The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added: the three streams are
    // opened first, and the folder change affects only what the tool opens itself.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Waits for the end of the child, so the output files are complete when they are read
        // below.
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

fs::path ScenarioFolder() {
    return fs::path(KYT_SOURCE_DIR) / "tests" / "scenarios";
}

// Returns file names without .txt. They are sorted because a directory is listed in no particular
// order, and the tests should run in a stable one. A missing folder makes directory_iterator
// throw.
std::vector<std::string> ScenarioNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ScenarioFolder())) {
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ScenarioFile : public ::testing::TestWithParam<std::string> {};

// Each NAME.txt needs a NAME.expected beside it, which stdout must match byte for byte. Lines that
// fail inside a scenario still exit with 0, so their error text belongs in the expected file.
TEST_P(ScenarioFile, PrintsItsExpectedOutput) {
    const fs::path scenario = ScenarioFolder() / (GetParam() + ".txt");
    const fs::path expected = ScenarioFolder() / (GetParam() + ".expected");
    ASSERT_TRUE(fs::exists(expected)) << expected;
    const ToolRun run = RunTool({"scenario", scenario.string()}, "", fs::temp_directory_path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ReadAll(expected));
}

// GoogleTest allows only letters, digits and underscores in these names, so a-b becomes a_b. Two
// scenarios that differ only in that character would clash.
std::string TestName(const ::testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The folder is read when the test binary runs, so a new pair of files adds a test without a
// change here.
INSTANTIATE_TEST_SUITE_P(Folder, ScenarioFile, ::testing::ValuesIn(ScenarioNames()), TestName);

// A 607,752-byte image with one prefix rule forbidding Modify under \Device\V2\web\.
std::unique_ptr<kyt::wire::RuleSetImage> WebRuleImage() {
    // Zeroed by make_unique, so matchMode is 0, which means prefix.
    auto image = std::make_unique<kyt::wire::RuleSetImage>();
    image->ruleCount = 1;
    image->protectionEnabled = 1;
    image->recordingEnabled = 1;
    image->rules[0].denyModify = 1;
    const char path[] = "\\Device\\V2\\web\\";
    // sizeof counts the terminator, so 16 - 1 copies the 15 characters of the path, and pathLength
    // gets the same 15.
    std::memcpy(image->rules[0].path, path, sizeof path - 1);
    image->rules[0].pathLength = static_cast<int32_t>(sizeof path - 1);
    return image;
}

// Major 4 is a write, and the path lies under the folder that WebRuleImage protects from Modify.
constexpr char kUseRules[] =
    "rules rules.bin\n"
    "process 5 w.exe \\Device\\V1\\w.exe\n"
    "request major=4 path=\\Device\\V2\\web\\a pid=5\n"
    "settings\n";
// Three output lines for four commands, because process prints nothing. queued=1 is the record of
// the denied request, kept since recording is on.
constexpr char kRulesApplied[] =
    "status 0x00000000\n"
    "deny\n"
    "protection=1 selfguard=0 recording=1 skipexplorer=0 rules=1 prefix= drivemap=0 queued=1\n";

TEST(ScenarioCli, RulesFileIsFoundFromTheScenarioFolder) {
    TempDir dir;
    // The tool runs in this empty folder, so rules.bin can only be found through the folder of
    // s.txt.
    fs::create_directory(dir.path() / "elsewhere");
    const auto image = WebRuleImage();
    WriteAll(dir.path() / "rules.bin", image.get(), sizeof *image);
    WriteAll(dir.path() / "s.txt", kUseRules, sizeof kUseRules - 1);
    const ToolRun run =
        RunTool({"scenario", (dir.path() / "s.txt").string()}, "", dir.path() / "elsewhere");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kRulesApplied);
}

TEST(ScenarioCli, ReadsStdinWithoutFileAndFindsRulesFromTheCurrentFolder) {
    TempDir dir;
    const auto image = WebRuleImage();
    WriteAll(dir.path() / "rules.bin", image.get(), sizeof *image);
    // With no file argument there is no scenario folder, so rules.bin is looked up from the tool's
    // current folder.
    const ToolRun run = RunTool({"scenario"}, kUseRules, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kRulesApplied);
}

TEST(ScenarioCli, CrlfLinesAndAnEmptyInputAreRead) {
    TempDir dir;
    const ToolRun crlf =
        RunTool({"scenario"}, "# comment\r\n\r\nprefix \\P\\\r\nsettings\r\n", dir.path());
    EXPECT_EQ(crlf.exitCode, 0);
    EXPECT_EQ(crlf.out,
              "status 0x00000000\n"
              "protection=0 selfguard=0 recording=0 skipexplorer=0 rules=0 prefix=\\P\\ "
              "drivemap=0 queued=0\n");
    const ToolRun empty = RunTool({"scenario"}, "", dir.path());
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "");
}

TEST(ScenarioCli, UnopenableFileExitsOneWithAOneLineReason) {
    TempDir dir;
    // A path that does not exist and one that is a folder have to fail in the same way.
    for (const fs::path& file : {dir.path() / "missing.txt", dir.path()}) {
        const ToolRun run = RunTool({"scenario", file.string()}, "", dir.path());
        EXPECT_EQ(run.exitCode, 1) << file;
        EXPECT_EQ(run.out, "") << file;
        ASSERT_FALSE(run.err.empty()) << file;
        EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(ScenarioCli, MoreThanOneFileIsAUsageError) {
    const ToolRun run = RunTool({"scenario", "a.txt", "b.txt"}, "", fs::temp_directory_path());
    // Exit 2 keeps a wrong command line apart from the 1 of a file that cannot be opened.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: kyttool scenario [FILE]"), std::string::npos) << run.err;
}

TEST(ScenarioCli, DriverTracesGoToStderrOnly) {
    const ToolRun run = RunTool({"scenario"},
                                "ruleset protection=1\nsendrules\n"
                                "request major=3 path=\\x pid=9\n"
                                "process 9 p.exe \\p.exe\n"
                                "launch parent=9 pid=10 create=1 creator=9\n",
                                fs::temp_directory_path());
    // Three lines for five commands: ruleset and process print nothing when they succeed. Both
    // streams are compared whole, so a trace that strayed into stdout would fail the test.
    EXPECT_EQ(run.out, "status 0x00000000\npass\nrun\n");
    EXPECT_EQ(run.err, "trace: 获取进程路径失败\n");
}

// The core speaks code page 936 whatever ANSI page the host machine is set to.
TEST(ScenarioCli, RecordsPrefixAndTracesAreReadAs936OnAnyMachine) {
    TempDir machine;
    // Code page 1252 has no Chinese characters, so a conversion that used the machine's page would
    // spoil the texts below.
    const std::string settings =
        "width=64\nwindows=C:\\Windows\nuser=Administrator\n"
        "codepage=1252\nadmin=1\n";
    WriteAll(machine.path() / "machine", settings.data(), settings.size());
    // The child gets the variable through environ, so it must be set before RunTool. It is unset
    // right after the run to keep it away from later tests.
    ASSERT_EQ(setenv("KYT_HOST_ROOT", machine.path().c_str(), 1), 0);
    const ToolRun run = RunTool({"scenario"},
                                "ruleset protection=1 recording=1\n"
                                "rule path=\\网站\\ deny=modify\nsendrules\n"
                                "process 9 p.exe \\p.exe\n"
                                "request major=4 path=\\网站\\a pid=9\ndrain\n"
                                "prefix \\安装\\\nsettings\n"
                                "launch parent=9 pid=10 create=1 creator=9\n",
                                fs::temp_directory_path());
    unsetenv("KYT_HOST_ROOT");
    // The 36 is the record's length in code page 936, where each of its six Chinese characters
    // takes two bytes: 12 + 24 ASCII bytes. In UTF-8 it would be 42. The drain also empties the
    // queue, hence queued=0.
    EXPECT_EQ(run.out,
              "status 0x00000000\ndeny\nreturned 36\n"
              "拦截|9|p.exe|\\p.exe|修改|\\网站\\a\\{#}\n"
              "status 0x00000000\n"
              "protection=1 selfguard=0 recording=1 skipexplorer=0 rules=1 prefix=\\安装\\ "
              "drivemap=0 queued=0\nrun\n");
    EXPECT_EQ(run.err, "trace: 获取进程路径失败\n");
}

}  // namespace
