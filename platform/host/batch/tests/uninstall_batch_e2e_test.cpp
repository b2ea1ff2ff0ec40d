// The uninstaller's batch on real files: it tries again and again while a real process
// runs from the program file, deletes that file once the process has ended, then deletes
// itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/host/batch/batch_runner.h"
#include "platform/host/process/image_in_use.h"
#include "platform/host/process/launch.h"
#include "platform/host/process/win_error.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

namespace fs = std::filesystem;

class UninstallBatchE2ETest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kyt-batch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = root_ + "/c/KytSoft/Kyt软件";
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Drive C: is the folder "c" of the root, as the host machine maps it.
    BatchHost Host() {
        BatchHost host;
        host.resolve = [this](const std::u16string& path) -> std::optional<std::string> {
            if (path.size() < 3 || (path[0] != u'C' && path[0] != u'c') || path[1] != u':') {
                return std::nullopt;
            }
            std::string rest = Utf16ToUtf8(path.substr(2));
            for (char& c : rest) {
                c = c == '\\' ? '/' : c;
            }
            return root_ + "/c" + rest;
        };
        host.exists = [](const std::string& path) {
            struct stat info {};
            return stat(path.c_str(), &info) == 0;
        };
        host.remove = [this](const std::string& path, bool) -> uint32_t {
            if (IsImageInUse(root_, path)) {
                return kErrorAccessDenied;
            }
            return unlink(path.c_str()) == 0 ? kErrorSuccess : WinErrorFromErrno(errno);
        };
        host.output = [this](std::u16string_view text) {
            if (text.find(u"Access is denied.") != std::u16string_view::npos) {
                ++refusals_;
            }
        };
        host.cancelled = [this] { return cancel_.load(); };
        // A twentieth of ping's wait, so that the test does not take the batch's seconds.
        host.pause = [](uint32_t milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds / 20));
        };
        return host;
    }

    std::string root_;
    std::string folder_;
    // Raised by the output callback on the runner thread while the test thread polls it, hence
    // atomic.
    std::atomic<long> refusals_{0};
    // Set by the watchdog thread and read through the cancelled hook on the runner thread.
    std::atomic<bool> cancel_{false};
};

TEST_F(UninstallBatchE2ETest, DeletesTheProgramAfterItsProcessEndsThenItself) {
    std::string program = folder_ + "/Uninstall.exe";
    std::string batch = folder_ + "/Uninstall.BAT";
    fs::copy_file("/bin/sleep", program);
    const std::u16string windowsProgram = u"C:\\KytSoft\\Kyt软件\\Uninstall.exe";
    LaunchResult running =
        StartProgram(root_, {program, {"60"}, {}, false, {}, {}, windowsProgram, program});
    ASSERT_EQ(running.error, kErrorSuccess);

    std::string p = Utf16ToAnsi(windowsProgram);
    std::ofstream(batch, std::ios::binary)
        << "@echo off\r\nset tries=0\r\n:start\r\n\tif not exist \"" << p
        << "\" goto done\r\n\tdel /f /q \"" << p
        << "\"\r\n\tset /a tries+=1\r\n\tif %tries% geq 60 goto done\r\n"
           "\tping -n 2 127.0.0.1 >nul\r\ngoto start\r\n:done\r\n\tdel /f /q %0";

    BatchHost host = Host();
    BatchEnd end = BatchEnd::Cancelled;
    std::thread runner([&] {
        end = RunBatchFile({u"C:\\KytSoft\\Kyt软件\\Uninstall.BAT", u"C:\\KytSoft\\Kyt软件", {}},
                           host);
    });
    while (refusals_.load() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(fs::exists(program));
    EXPECT_TRUE(fs::exists(batch));

    ASSERT_EQ(TerminateProcessWithCode(running.process, 0), kErrorSuccess);
    ASSERT_EQ(WaitForProcessExit(running.process, 10000), WaitOutcome::Exited);
    // A guard against a hang of the test only.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            cancel_ = true;
        }
    });
    runner.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();

    EXPECT_EQ(end, BatchEnd::BatchFileGone);
    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(fs::exists(batch));
    EXPECT_TRUE(fs::exists(folder_));
    EXPECT_EQ(ProcessExitCode(running.process), 0u);  // and the table is complete
}

}  // namespace
}  // namespace kyt::host
