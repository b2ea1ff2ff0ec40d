// kytpecheck as the driver link runs it: a file on disk, exit status and messages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/pecheck/tests/test_image.h"

namespace kyt::pecheck::test {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own temporary directory and runs the real program through the shell. Images
// must not be named out.txt, which Run overwrites with the program's output.
class PecheckCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kytpecheck_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const Bytes& file) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        return path;
    }
    // Exit status of the tool; its stdout and stderr in `output`.
    int Run(const std::string& args) {
        const std::string out = dir_ + "/out.txt";
        // `args` is not quoted, so the shell splits it into words; paths passed in must contain no
        // spaces.
        const int raw = std::system(
            (std::string(KYT_PECHECK_PROGRAM) + " " + args + " >'" + out + "' 2>&1").c_str());
        output = ReadAll(out);
        // A tool killed by a signal yields -1, which matches no expected status.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string dir_, output;
};

TEST_F(PecheckCli, WritesTheChecksumThatTheCheckThenAccepts) {
    TestImageSpec spec;
    spec.width = Width::X86_64;
    Bytes file = BuildImage(spec);
    // BuildImage ends by writing the checksum, so this copy is what the tool must reproduce after
    // the field is zeroed.
    const Bytes good = file;
    Image image;
    ASSERT_EQ(ParseImage(file, image), "");
    PutU32(file, image.checksumOffset, 0);
    const std::string path = Write("KytGuard64.sys", file);

    EXPECT_EQ(Run("check " + path + " x86_64"), 1);
    EXPECT_NE(output.find("KytGuard64.sys: checksum 0x0, expected"), std::string::npos) << output;
    EXPECT_EQ(Run("checksum " + path), 0) << output;
    const std::string written = ReadAll(path);
    // Comparing whole files also shows that the tool changed nothing outside the checksum field.
    EXPECT_EQ(Bytes(written.begin(), written.end()), good);
    EXPECT_EQ(Run("check " + path + " x86_64"), 0) << output;
    EXPECT_NE(output.find("imports FLTMGR.SYS!FltRegisterFilter"), std::string::npos) << output;
    EXPECT_NE(output.find("driver image checked"), std::string::npos);
}

// Status 1 means the file was refused and 2 that the command line was. The two-byte file is too
// short for a DOS header, the unknown width falls through to the usage text, and the last case
// runs the tool without arguments.
TEST_F(PecheckCli, FailsOnBadFilesAndUsage) {
    TestImageSpec gui;
    gui.subsystem = 2;
    const std::string guiPath = Write("gui.sys", BuildImage(gui));
    const std::string textPath = Write("text.sys", Bytes{'h', 'i'});
    struct Case {
        std::string args;
        int status;
        std::string message;
    } const cases[] = {
        {"check " + guiPath + " i686", 1, "subsystem 2, expected 1 (native)"},
        {"checksum " + textPath, 1, "text.sys: no MZ header"},
        {"check " + dir_ + "/missing.sys i686", 1, "missing.sys: cannot be read"},
        {"check " + guiPath + " arm64", 2, "usage:"},
        {"", 2, "usage:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args;
        // Looks for a part of the output, so other messages may appear beside the expected one.
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
    }
}

}  // namespace
}  // namespace kyt::pecheck::test
