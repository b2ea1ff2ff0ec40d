// kytkernel as a user runs it: every scenario of tests/scenarios through both
// driver files prints what kyttool prints for it (standard output and the
// debugger traces), and its usage, bad input and driver faults exit as stated.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/kernelrun/pe/symbols.h"
#include "tools/kernelrun/tests/driver_fixture.h"
#include "tools/kythost/tests/child_process.h"

extern char** environ;

namespace kyt::kernelrun::testing {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exit = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kyt-kernel-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The program with args, stdin from /dev/null, at most 120 s.
ToolRun Start(const std::string& program, const std::vector<std::string>& args) {
    Folder io;
    const fs::path out = io.path() / "out";
    const fs::path err = io.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        run.exit = kythost::testing::WaitOrKill(pid, 120);
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

fs::path Scenarios() {
    return fs::path(KYT_SOURCE_DIR) / "tests" / "scenarios";
}

std::vector<std::string> ScenarioNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Scenarios())) {
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ScenarioThroughDriver : public ::testing::TestWithParam<std::tuple<Width, std::string>> {};

TEST_P(ScenarioThroughDriver, PrintsWhatKyttoolPrints) {
    const auto [width, name] = GetParam();
    const std::string file = (Scenarios() / (name + ".txt")).string();
    const ToolRun core = Start(KYTTOOL_PATH, {"scenario", file});
    const ToolRun driver = Start(KYTKERNEL_PATH, {"scenario", DriverPath(width), file});
    ASSERT_EQ(core.exit, 0) << core.err;
    EXPECT_EQ(driver.exit, 0) << driver.err;
    EXPECT_EQ(driver.out, ReadAll(Scenarios() / (name + ".expected")));
    EXPECT_EQ(driver.out, core.out);
    EXPECT_EQ(driver.err, core.err);
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioThroughDriver,
                         ::testing::Combine(::testing::Values(Width::k32, Width::k64),
                                            ::testing::ValuesIn(ScenarioNames())),
                         [](const auto& p) {
                             std::string text =
                                 (std::get<0>(p.param) == Width::k64 ? "x86_64_" : "i686_") +
                                 std::get<1>(p.param);
                             std::replace(text.begin(), text.end(), '-', '_');
                             return text;
                         });

TEST(Kytkernel, RefusesBadInputWithItsUsageAndExitTwo) {
    const std::string usage = "usage: kytkernel scenario DRIVER.sys [FILE]\n";
    const ToolRun none = Start(KYTKERNEL_PATH, {});
    EXPECT_EQ(none.exit, 2);
    EXPECT_EQ(none.err, usage);
    const ToolRun unknown = Start(KYTKERNEL_PATH, {"frobnicate"});
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_EQ(unknown.err, "kytkernel: unknown command 'frobnicate'\n" + usage);
    const ToolRun many = Start(KYTKERNEL_PATH, {"scenario", "a.sys", "b.txt", "c"});
    EXPECT_EQ(many.exit, 2);
    EXPECT_EQ(many.err, usage);
    const ToolRun missing = Start(KYTKERNEL_PATH, {"scenario", "/nonexistent/KytGuard.sys"});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_EQ(missing.err,
              "kytkernel: cannot open '/nonexistent/KytGuard.sys': No such file or directory\n");
    const ToolRun notDriver = Start(KYTKERNEL_PATH, {"scenario", KYT_SOURCE_DIR "/README.md"});
    EXPECT_EQ(notDriver.exit, 1);
    EXPECT_EQ(std::count(notDriver.err.begin(), notDriver.err.end(), '\n'), 1) << notDriver.err;
}

TEST(Kytkernel, ADriverFaultStopsTheRunWithTheDriversAddressAndExitOne) {
    Folder dir;
    std::ifstream in(DriverPath(Width::k64), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PeFile pe;
    ASSERT_EQ(ParsePeFile(pecheck::Bytes(bytes.begin(), bytes.end()), pe), "");
    const uint32_t rva = SymbolRva(pe, "PortMessage");
    const pecheck::Section* text = pecheck::SectionOf(pe.image, rva);
    ASSERT_NE(text, nullptr);
    bytes[text->rawOffset + (rva - text->virtualAddress)] = static_cast<char>(0xCC);
    const fs::path broken = dir.path() / "KytGuard64.sys";
    std::ofstream(broken, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const fs::path scenario = dir.path() / "s.txt";
    std::ofstream(scenario) << "settings\nmessage 02000000 0C000000 00000000\nsettings\n";
    const ToolRun run = Start(KYTKERNEL_PATH, {"scenario", broken.string(), scenario.string()});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out,
              "protection=0 selfguard=0 recording=0 skipexplorer=0 rules=0 prefix= "
              "drivemap=0 queued=0\n");
    char where[160];
    std::snprintf(where, sizeof where,
                  "kytkernel: line 2: driver fault at KytGuard64.sys+0x%x (PortMessage+0x0): "
                  "processor exception 3 (breakpoint)\n",
                  rva);
    EXPECT_EQ(run.err, where);
}

}  // namespace
}  // namespace kyt::kernelrun::testing
