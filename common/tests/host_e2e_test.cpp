// Real programs on a real host machine: sharing across processes and the debugger
// channel under concurrent writers.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/file.h"
#include "platform/host/debug/debug_channel.h"
#include "platform/tests/temp_machine.h"

// POSIX leaves the declaration of this variable to the program; it passes the test's environment
// on to the helpers.
extern char** environ;

namespace kyt {
namespace {

// The helper program with a pipe to its standard input and one from its output.
class Helper {
  public:
    // Starts the program with both pipes in place. If a pipe cannot be made or the start fails,
    // `pid_` is -1, and Finish then returns -1 instead of waiting.
    explicit Helper(const std::vector<std::string>& args, const char* program = KYT_HELPER_PATH) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep the parent's ends. With its own copy of the write end of its
        // input it would never see that input close, and "hold" would run forever.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args) {
            // The pointers refer to the strings in `args`, which live until the constructor ends
            // and so through the start of the program.
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends. If it kept the output's write end, ReadLine would
        // block instead of seeing the end when the child exits.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    // Finish comes first, so the child is told to stop and collected before its output pipe
    // disappears.
    ~Helper() {
        Finish();
        close(output_);
    }
    // A copy would close the same descriptors and wait for the same process twice.
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Reads byte by byte so that nothing after the line break is consumed. The end of the output
    // or an error ends the line early, so a helper that did not start gives an empty text.
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(output_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Closes its input and waits; the exit code, or -1.
    int Finish() {
        // The input has to close before the wait: "hold" runs until its input ends, and waiting
        // first would leave both sides stuck.
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            // Marks the child as collected, so a second call, such as the destructor's, skips the
            // wait and returns the stored code.
            pid_ = -1;
            // A child ended by a signal has no exit code and counts as -1.
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exit_;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int exit_ = -1;
};

class HostE2e : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(m_.created(), os::kErrorSuccess); }
    std::vector<os::host::DebugRecord> Channel() {
        return os::host::ReadDebugChannel(m_.root() + "/debug.log");
    }
    os::host::TempMachine m_;
};

TEST_F(HostE2e, FileHeldByAnotherProcessIsASharingViolation) {
    m_.Put("drives/C/KytSoft/config.db", "content");
    Helper holder({"hold", m_.root(), "C:\\KytSoft\\config.db"});
    // The line arrives after the helper has opened the file, so the calls below are certain to
    // meet the lock.
    ASSERT_EQ(holder.ReadLine(), "ready");

    EXPECT_FALSE(WriteFileData(u"c:\\kytsoft\\CONFIG.DB", "new", 3, false));
    char buffer[16];
    std::uint32_t size = sizeof buffer;
    EXPECT_FALSE(ReadFileData(u"C:\\KytSoft\\config.db", 0, buffer, size));
    EXPECT_EQ(GetFileLength(u"C:\\KytSoft\\config.db"), 0u);

    std::vector<os::host::DebugRecord> records = Channel();
    // Three calls fail but two records are expected, one from the write and one from the read,
    // because GetFileLength does not trace.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].wide);
    // The records must come from this process, not from the helper that holds the file.
    EXPECT_EQ(records[0].pid, static_cast<long>(getpid()));
    ASSERT_GT(records[0].text.size(), 21u);
    // The real clock runs here, so just the separators of the stamp are compared: the colon at 4
    // and the underscore at 10.
    EXPECT_EQ(records[0].text.substr(4, 1) + records[0].text.substr(10, 1), ":_");
    // The date and time take 19 characters; what follows starts with the stamp's two spaces.
    EXPECT_EQ(records[0].text.substr(19), u8"  创建文件或者打开文件失败 ErrorCode = [32]\r\n");
    EXPECT_TRUE(records[1].wide);
    EXPECT_EQ(records[1].text, u8"打开文件失败 ErrorCode = [32]");

    EXPECT_EQ(holder.Finish(), 0);
    // The refused write asked for replacement, yet the old content must survive it.
    EXPECT_EQ(m_.Get("drives/C/KytSoft/config.db"), "content");
    EXPECT_TRUE(WriteFileData(u"C:\\KytSoft\\config.db", "new", 3, false));
    EXPECT_EQ(m_.Get("drives/C/KytSoft/config.db"), "new");
}

TEST_F(HostE2e, WritingOverARunningProgramIsASharingViolation) {
    // As when the installer writes its payload over a service program still running.
    std::string image = m_.drive('C') + "/KytSoft/KytGdSvc.exe";
    std::filesystem::create_directories(m_.drive('C') + "/KytSoft");
    std::filesystem::copy_file(KYT_HELPER_PATH, image);
    m_.Put("drives/C/KytSoft/held.txt", "");
    // The program is started from the copy, so the image itself is in use. held.txt merely gives
    // it something to hold and keeps it running until Finish.
    Helper running({"hold", m_.root(), "C:\\KytSoft\\held.txt"}, image.c_str());
    ASSERT_EQ(running.ReadLine(), "ready");

    EXPECT_FALSE(WriteFileData(u"C:\\KytSoft\\KytGdSvc.exe", "new", 3, false));
    std::vector<os::host::DebugRecord> records = Channel();
    ASSERT_EQ(records.size(), 1u);
    // The same code 32 as for a file held open, so a caller handles both cases alike.
    EXPECT_EQ(records[0].text.substr(19), u8"  创建文件或者打开文件失败 ErrorCode = [32]\r\n");
    EXPECT_EQ(running.Finish(), 0);
    EXPECT_TRUE(WriteFileData(u"C:\\KytSoft\\KytGdSvc.exe", "new", 3, false));
}

TEST_F(HostE2e, ConcurrentProgramsNeverInterleaveTraceLines) {
    const int kPrograms = 4, kLines = 200;
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int p = 0; p < kPrograms; ++p) {
        // The tags are "P", "QQ", "RRR" and "SSSS". Their different lengths also give each program
        // its own filler letter, 'b' to 'e', so a mixed line would show.
        std::string tag(static_cast<std::size_t>(p + 1), static_cast<char>('P' + p));
        helpers.push_back(std::make_unique<Helper>(
            std::vector<std::string>{"trace", m_.root(), std::to_string(kLines), tag}));
    }
    for (auto& h : helpers) {
        // Waits for the programs to end before the channel is read, so the 800 records are
        // complete.
        EXPECT_EQ(h->Finish(), 0);
    }
    std::map<std::string, int> next;  // each program's lines arrive complete and in order
    std::vector<os::host::DebugRecord> records = Channel();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kPrograms * kLines));
    for (const os::host::DebugRecord& r : records) {
        // Skips the stamp: 19 characters of date and time and two spaces.
        std::string body = r.text.substr(21);
        std::string tag = body.substr(0, body.find(' '));
        // The counter starts at 0 for a new tag and advances by one per record, so a lost,
        // repeated or swapped line fails the comparison. Lines of different programs may alternate
        // freely.
        std::string expected = tag + " " + std::to_string(next[tag]++) + u8" 拦截记录 " +
                               std::string(600, static_cast<char>('a' + tag.size() % 26)) + "\r\n";
        ASSERT_EQ(body, expected);
        EXPECT_EQ(r.program, "kyt_common_helper");
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kPrograms));
}

}  // namespace
}  // namespace kyt
