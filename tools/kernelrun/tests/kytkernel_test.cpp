// kytkernel as a user runs it: every scenario of tests/scenarios through both
// driver files prints what kyttool prints for it (standard output and the
// debugger traces), and its usage, bad input and driver faults exit as stated.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools/kernelrun/pe/symbols.h"
#include "tools/kernelrun/tests/driver_fixture.h"
#include "tools/kythost/tests/child_process.h"
#include "tools/scenario/tests/scenario_files.h"

namespace kyt::kernelrun::testing {
namespace {

namespace fs = std::filesystem;

using kythost::testing::CapturedRun;
using scenario::testing::ReadWholeFile;
using scenario::testing::ScenarioFolder;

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

// The program with args, nothing on its standard input, at most 120 s.
CapturedRun Start(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    return kythost::testing::RunCaptured(words, "");
}

class ScenarioThroughDriver : public ::testing::TestWithParam<std::tuple<Width, std::string>> {};

TEST_P(ScenarioThroughDriver, PrintsWhatKyttoolPrints) {
    const auto [width, name] = GetParam();
    const std::string file = (ScenarioFolder() / (name + ".txt")).string();
    const CapturedRun core = Start(KYTTOOL_PATH, {"scenario", file});
    const CapturedRun driver = Start(KYTKERNEL_PATH, {"scenario", DriverPath(width), file});
    ASSERT_EQ(core.exit, 0) << core.err;
    EXPECT_EQ(driver.exit, 0) << driver.err;
    EXPECT_EQ(driver.out, ReadWholeFile(ScenarioFolder() / (name + ".expected")));
    EXPECT_EQ(driver.out, core.out);
    EXPECT_EQ(driver.err, core.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioThroughDriver,
    ::testing::Combine(::testing::Values(Width::k32, Width::k64),
                       ::testing::ValuesIn(scenario::testing::ScenarioNames())),
    [](const auto& p) {
        return scenario::testing::TestNameOf(
            (std::get<0>(p.param) == Width::k64 ? "x86_64_" : "i686_") + std::get<1>(p.param));
    });

TEST(Kytkernel, RefusesBadInputWithItsUsageAndExitTwo) {
    const std::string usage = "usage: kytkernel scenario DRIVER.sys [FILE]\n";
    const CapturedRun none = Start(KYTKERNEL_PATH, {});
    EXPECT_EQ(none.exit, 2);
    EXPECT_EQ(none.err, usage);
    const CapturedRun unknown = Start(KYTKERNEL_PATH, {"frobnicate"});
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_EQ(unknown.err, "kytkernel: unknown command 'frobnicate'\n" + usage);
    const CapturedRun many = Start(KYTKERNEL_PATH, {"scenario", "a.sys", "b.txt", "c"});
    EXPECT_EQ(many.exit, 2);
    EXPECT_EQ(many.err, usage);
    const CapturedRun missing = Start(KYTKERNEL_PATH, {"scenario", "/nonexistent/KytGuard.sys"});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_EQ(missing.err,
              "kytkernel: cannot open '/nonexistent/KytGuard.sys': No such file or directory\n");
    const CapturedRun notDriver = Start(KYTKERNEL_PATH, {"scenario", KYT_SOURCE_DIR "/README.md"});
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
    const CapturedRun run = Start(KYTKERNEL_PATH, {"scenario", broken.string(), scenario.string()});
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
