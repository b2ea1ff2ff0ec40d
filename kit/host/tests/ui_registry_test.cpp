// The machine's registry of open windows over a real folder and real processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/host/automation/ui_registry.h"

namespace kyt::kit::host {
namespace {

// Gives each test a fresh temporary folder prepared for window records and removes it afterwards.
// The tests allocate ids, build records around this process's own pid and start time, then change
// single fields to make stale ones, so liveness is judged against real processes.
class UiRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytuiXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_TRUE(PrepareUiFolder(root_));
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // The pid and start time are the test process's own, so the record counts as live. Each call
    // uses up an id, and nothing is on disk until WriteUiRecord.
    UiWindowRecord Own(const std::string& title) {
        return UiWindowRecord{AllocateUiWindowId(root_), static_cast<uint32_t>(getpid()),
                              OwnStartTime(), "KytGuardSetup.exe", title};
    }

    // A process that has ended and been reaped: its pid names nobody (or somebody else).
    static uint32_t EndedPid() {
        const pid_t child = fork();
        if (child == 0) {
            // _exit ends the child without running the exit handlers or flushing the stdio buffers
            // it inherited from the test program.
            _exit(0);
        }
        // Without the reaping the child would stay a zombie, and its pid would still exist.
        waitpid(child, nullptr, 0);
        return static_cast<uint32_t>(child);
    }

    std::string root_;
};

TEST_F(UiRegistryTest, FolderIsPrivateAndIdsAreNeverGivenTwice) {
    struct stat info {};
    ASSERT_EQ(stat(UiFolder(root_).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const uint32_t first = AllocateUiWindowId(root_);
    const uint32_t second = AllocateUiWindowId(root_);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next allocation reads it.
    std::ofstream(UiFolder(root_) + "/next") << "garbage";
    EXPECT_EQ(AllocateUiWindowId(root_), 0u);  // rather no id than a used one
}

TEST_F(UiRegistryTest, RecordTextReadsBackWithEscapedTitle) {
    // Tab, newline and backslash have meaning in the record text, so they come back intact only if
    // escaped.
    UiWindowRecord record = Own("Kyt·vidoz[免费版]\tline\nend\\");
    UiWindowRecord read;
    ASSERT_TRUE(ParseUiRecord(FormatUiRecord(record), record.id, read));
    EXPECT_EQ(read.title, record.title);
    EXPECT_EQ(read.program, record.program);
    EXPECT_EQ(read.pid, record.pid);
    EXPECT_EQ(read.startTime, record.startTime);
    // In order: empty text, no final newline, a zero first field, a non-numeric one, a field too
    // few, an unknown escape.
    for (const std::string& bad :
         {std::string(), std::string("12\t3\tx\ty"), std::string("0\t3\tx\ty\n"),
          std::string("a\t3\tx\ty\n"), std::string("12\t3\tx\n"), std::string("12\t3\tx\t\\q\n")}) {
        EXPECT_FALSE(ParseUiRecord(bad, 1, read)) << bad;
    }
}

TEST_F(UiRegistryTest, ListingShowsLiveWindowsAndPrunesEndedOnes) {
    UiWindowRecord live = Own("live");
    UiWindowRecord ended = Own("ended");
    ended.pid = EndedPid();
    UiWindowRecord reused = Own("reused pid");
    reused.startTime += 1;  // our pid, but another process's start: a stale record
    for (const UiWindowRecord& r : {live, ended, reused}) {
        ASSERT_TRUE(WriteUiRecord(root_, r));
        // An empty file stands in for the socket, so pruning has something to delete beside the
        // record.
        std::ofstream(UiSocketPath(root_, r.id)) << "";
    }
    std::ofstream(UiRecordPath(root_, 99)) << "damaged";

    const std::vector<UiWindowRecord> windows = ListUiWindows(root_);
    // Four records are on disk, but only the live one is listed; the damaged 99 is passed over
    // without failing the listing.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].id, live.id);
    EXPECT_EQ(windows[0].title, "live");
    EXPECT_TRUE(FindUiWindow(root_, live.id));
    for (const UiWindowRecord& r : {ended, reused}) {
        EXPECT_FALSE(FindUiWindow(root_, r.id));
        EXPECT_FALSE(std::filesystem::exists(UiRecordPath(root_, r.id)));
        EXPECT_FALSE(std::filesystem::exists(UiSocketPath(root_, r.id)));
    }
    EXPECT_FALSE(FindUiWindow(root_, 99));
    // The process still runs, so the window leaves the list through this call and not through
    // pruning.
    RemoveUiWindow(root_, live.id);
    EXPECT_TRUE(ListUiWindows(root_).empty());
}

}  // namespace
}  // namespace kyt::kit::host
