// Runs the real kyttool binary on config.db files: encipher, decipher, show and image.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kyttool/tests/tool_runner.h"

namespace fs = std::filesystem;

namespace {

using kyt::kyttool::testing::ReadAll;
using kyt::kyttool::testing::ToolRun;
using kyt::kyttool::testing::WriteAll;

// Gives each test a fresh folder for its files. Tool runs the binary with stdin taken from a file
// there, and Enciphered uses Tool to make the stored files that the other commands then read.
class ConfigToolTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern
        // holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "kyt-config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failed removal instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // kyttool with these arguments, stdin from `input`, stdout to `stdoutPath` if given.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "",
                 const std::string& stdoutPath = "") {
        WriteAll(dir_ / "stdin", input);
        return kyt::kyttool::testing::RunKyttool(dir_, args, (dir_ / "stdin").string(), stdoutPath);
    }

    // A config.db written by `kyttool encipher` from a UTF-8 plaintext.
    std::string Enciphered(const std::string& plaintext, const std::string& name = "config.db") {
        // A failed encipher is recorded but does not stop the test, which goes on with whatever
        // was printed.
        const ToolRun run = Tool({"encipher"}, plaintext);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        WriteAll(dir_ / name, run.out);
        return (dir_ / name).string();
    }

    fs::path dir_;
};

// Neither this text nor kDocument closes the KytGuard element; the round trip expects it back
// exactly as it stands.
const std::string kSettings =
    "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass>hunter2</SysPass>"
    "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings>";

// Two tasks, each ended by <#@#>. The first is enabled and has two exception folders separated by
// |. The second is disabled, so show still counts it while the image leaves it out.
const std::string kDocument =
    kSettings +
    "<Tasks><File>0</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
    "<NoDelete>1</NoDelete><NoExe>0</NoExe><NoCreate>0</NoCreate><NoRaname>1</NoRaname>"
    "<MainPath>C:\\网站\\wwwroot\\</MainPath><SubPath>C:\\网站\\wwwroot\\上传\\|D:\\日志\\</"
    "SubPath>"
    "<SubYesRead>1</SubYesRead><SubYesWrite>1</SubYesWrite><SubYesDelete>0</SubYesDelete>"
    "<SubYesExe>0</SubYesExe><SubYesCreate>1</SubYesCreate><SubYesRaname>0</SubYesRaname><#@#>"
    "<File>1</File><Enabled>0</Enabled><MainPath>D:\\首页.html</MainPath><#@#></Tasks>";

// Reads a little-endian number byte by byte, which needs no alignment and does not depend on the
// host's byte order. The bytes 2C 01 00 00 give 0x2C + 0x100 = 300. The caller makes sure that
// four bytes exist at offset.
int32_t Int32At(const std::string& bytes, size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

TEST_F(ConfigToolTest, EncipheredFileReadsBackUnchanged) {
    const std::string file = Enciphered(kDocument);
    const std::string stored = ReadAll(file);
    // Two hex digits stand for one byte, so a multiple of 32 digits means whole 16-byte blocks.
    EXPECT_EQ(stored.size() % 32, 0u);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    const ToolRun decipher = Tool({"decipher", file});
    EXPECT_EQ(decipher.exitCode, 0) << decipher.err;
    EXPECT_EQ(decipher.out, kDocument);

    const ToolRun show = Tool({"show", file});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    for (const char* text : {"3.0.0.0", "C:\\网站\\wwwroot\\", "| C:\\网站\\wwwroot\\上传\\",
                             "| D:\\日志\\", "D:\\首页.html", "Tasks: 2"}) {
        EXPECT_NE(show.out.find(text), std::string::npos) << text << "\n" << show.out;
    }
    // The first mask comes from the No* flags 0 1 1 0 0 1, the second from the SubYes* flags 1 1 0
    // 0 1 0, both in the order read, write, delete, exec, create, rename.
    EXPECT_NE(show.out.find("-WD--N  RW--C-   C:\\网站"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("hunter2"), std::string::npos) << "the password is never shown";
}

TEST_F(ConfigToolTest, ImageHasTheRulesAtTheirOffsets) {
    const std::string file = Enciphered(kDocument);
    const ToolRun run = Tool({"image", file, "--drive", "C:=\\Device\\HarddiskVolume2", "--drive",
                              "D:=\\Device\\HarddiskVolume3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // An 8-byte header and 64 rules of 9496 bytes: 8 + 607744. One rule is 1048 bytes followed by
    // 64 exception slots of 132 bytes. It is an ASSERT because the reads below rely on this size.
    ASSERT_EQ(run.out.size(), 607752u);
    EXPECT_EQ(Int32At(run.out, 0), 1);
    EXPECT_EQ(run.out.substr(4, 4), std::string("\1\1\1\0", 4));
    // After the first byte come the six No* flags and then the six SubYes* flags. The length is
    // given explicitly because the literal contains zero bytes.
    EXPECT_EQ(run.out.substr(8, 13), std::string("\0\0\1\1\0\0\1\1\1\0\0\1\0", 13));
    EXPECT_EQ(Int32At(run.out, 8 + 16), 2);
    const std::string path = "\\Device\\HarddiskVolume2\\";
    EXPECT_EQ(run.out.substr(8 + 24, path.size()), path);
    // The drive letter has become the device path. What follows its backslash is 网站, 4 bytes in
    // code page 936, and \wwwroot\, 9 bytes: 24 + 4 + 9 = 37.
    EXPECT_EQ(Int32At(run.out, 8 + 20), static_cast<int32_t>(path.size() + 4 + 9));
    EXPECT_EQ(Int32At(run.out, 8 + 1048 + 132), static_cast<int32_t>(23 + 6));
    EXPECT_EQ(run.out.substr(8 + 1052 + 132, 24), "\\Device\\HarddiskVolume3\\");
    // Everything after the first rule is zero, so the disabled task left nothing behind.
    EXPECT_EQ(run.out.substr(8 + 9496).find_first_not_of('\0'), std::string::npos);
    EXPECT_NE(run.err.find("第[0]组  路径=[\\Device\\HarddiskVolume2\\网站\\wwwroot\\] 禁止读=[0] "
                           "禁止写=[1] 禁止删=[1] 禁止执行=[0] 禁止创建=[0] 禁止重名=[1]\r\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("第[1]组白名单[\\Device\\HarddiskVolume3\\日志\\]\r\n"),
              std::string::npos);
}

TEST_F(ConfigToolTest, ImageRefusesWhatTheServiceWouldNotSend) {
    WriteAll(dir_ / "plain.db", kDocument);
    const ToolRun plain = Tool({"image", (dir_ / "plain.db").string()});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.out.empty());
    EXPECT_NE(plain.err.find("包头不正确！"), std::string::npos) << plain.err;

    // This file deciphers and has the right root, so the missing Settings element is what gets it
    // refused.
    const ToolRun noSettings = Tool({"image", Enciphered("<KytGuard><Tasks></Tasks>", "n.db")});
    EXPECT_EQ(noSettings.exitCode, 1);
    EXPECT_NE(noSettings.err.find("系统设置不正确！"), std::string::npos) << noSettings.err;

    EXPECT_EQ(Tool({"image", (dir_ / "missing.db").string()}).exitCode, 1);
    // plain.db alone ends with 1, so the 2 shows that the --drive value without a target is judged
    // before the file is.
    EXPECT_EQ(Tool({"image", (dir_ / "plain.db").string(), "--drive", "C:"}).exitCode, 2);
    EXPECT_EQ(Tool({"image"}).exitCode, 2);
}

TEST_F(ConfigToolTest, DecipherAndShowRefuseBadFilesWithOneLine) {
    WriteAll(dir_ / "empty.db", "");
    WriteAll(dir_ / "garbage.db", "0123456789ABCDEFXYZ");
    const std::string wrongRoot = Enciphered("<Other>", "other.db");
    for (const char* command : {"decipher", "show"}) {
        for (const std::string& file :
             {(dir_ / "missing.db").string(), (dir_ / "empty.db").string(),
              (dir_ / "garbage.db").string(), wrongRoot}) {
            const ToolRun run = Tool({command, file});
            EXPECT_EQ(run.exitCode, 1) << command << " " << file;
            EXPECT_TRUE(run.out.empty()) << command << " " << file;
            // Guards the next check: for an empty text both find and size() - 1 would be npos, and
            // the comparison would pass.
            ASSERT_FALSE(run.err.empty());
            // The first newline is also the last character, so there is exactly one line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

// An endless input must end in a refusal, not an out-of-memory abort; a folder is named
// as one rather than read as an empty file.
TEST_F(ConfigToolTest, FoldersAndEndlessInputsAreRefusedAsSuch) {
    // The folder's reason is matched without its name, which differs on each run.
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "/dev/zero is larger than 256 MiB"},
        {dir_.string(), " is a folder"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"decipher", "show", "image"}) {
            const ToolRun run = Tool({command, c.file});
            EXPECT_EQ(run.exitCode, 1) << command << " " << c.file;
            EXPECT_TRUE(run.out.empty()) << command << " " << c.file;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << command << ": " << run.err;
        }
    }
}

TEST_F(ConfigToolTest, EncipherRefusesWhatTheStoredFormCannotCarry) {
    // The length 12 counts the ten characters of <KytGuard>, the zero byte and the x; without it
    // the string would end before the zero. The second input holds an emoji that code page 936
    // cannot express, and the byte FF never occurs in UTF-8.
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"zero byte", std::string("<KytGuard>\0x", 12)},
        {"outside code page 936", "<KytGuard><MainPath>C:\\\xF0\x9F\x98\x80</MainPath>"},
        {"invalid UTF-8", "<KytGuard>\xFF\xFE"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool({"encipher"}, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
    }
}

// A full disk behind stdout is a failure, not a success with a cut output.
TEST_F(ConfigToolTest, UnwritableOutputFailsWithOneLine) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string file = Enciphered(kDocument);
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
        {{"decipher", file}, ""},
        {{"show", file}, ""},
        {{"encipher"}, kDocument},
        {{"image", file}, ""},
    };
    for (const auto& [args, input] : runs) {
        const ToolRun run = Tool(args, input, "/dev/full");
        EXPECT_EQ(run.exitCode, 1) << args[0];
        ASSERT_FALSE(run.err.empty()) << args[0];
        // Compares the last line only, since image also writes its rule listing to stderr.
        // Searching from size() - 2 skips the final newline; if there is no earlier one, npos + 1
        // wraps to 0 and the whole text is compared.
        EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1),
                  "kyttool: cannot write the output\n")
            << args[0] << ": " << run.err;
    }
}

}  // namespace
