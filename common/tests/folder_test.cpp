/*
 * Runs the folder and file helpers against a temporary host machine, where "drives/C/..." on disk
 * stands for "C:\...". Tests lay out files by host path, call the helper with a Windows path,
 * often in different letter case, and then look at the disk again. To make a deletion fail, a test
 * keeps the file open without sharing until the handle is reset. Much of the attention goes to
 * EmptyFolder's result, which reports the last removal and not overall success.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/file.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/tests/temp_machine.h"

namespace kyt {
namespace {

// A machine that could not be created ends the test in SetUp, before its body touches a path.
class Folders : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(m_.created(), os::kErrorSuccess); }
    os::host::TempMachine m_;
};

// Covers files at several depths and a folder that is empty from the start; the path differs in
// case from the one on disk.
TEST_F(Folders, EmptyFolderRemovesNestedContentButNotTheFolder) {
    m_.Put("drives/C/Soft/Log/2024-05-01.log", "a");
    m_.Put("drives/C/Soft/Log/deep/er/x.log", "b");
    m_.Put("drives/C/Soft/Log/deep/y.log", "c");
    std::filesystem::create_directories(m_.drive('C') + "/Soft/Log/empty");
    EXPECT_TRUE(EmptyFolder(u"C:\\soft\\LOG"));
    EXPECT_TRUE(std::filesystem::is_empty(m_.drive('C') + "/Soft/Log"));
}

// False here does not signal an error: with nothing to remove, no removal ever succeeded. Callers
// cannot tell an empty folder from a missing one by the result.
TEST_F(Folders, EmptyFolderIsFalseForAnEmptyOrMissingFolder) {
    std::filesystem::create_directories(m_.drive('C') + "/Empty");
    EXPECT_FALSE(EmptyFolder(u"C:\\Empty"));
    EXPECT_FALSE(EmptyFolder(u"C:\\Missing"));
}

TEST_F(Folders, EmptyFolderGoesOnPastAFileItCannotDelete) {
    m_.Put("drives/C/L/a.log", "a");
    m_.Put("drives/C/L/b.log", "b");
    m_.Put("drives/C/L/sub/c.log", "c");
    std::unique_ptr<os::File> held;
    os::OpenMode noSharing{os::kAccessWrite, os::kShareNone, os::Disposition::kOpenExisting};
    ASSERT_EQ(os::Files().Open(u"C:\\L\\b.log", noSharing, held), os::kErrorSuccess);
    // The result is left unchecked on purpose of this case: what counts is that b.log stays while
    // its neighbours on both sides go.
    EmptyFolder(u"C:\\L");
    EXPECT_TRUE(m_.Exists("drives/C/L/b.log"));
    EXPECT_FALSE(m_.Exists("drives/C/L/a.log"));
    EXPECT_FALSE(m_.Exists("drives/C/L/sub"));
}

TEST_F(Folders, EmptyFolderIsFalseWhenTheLastRemovalFails) {
    m_.Put("drives/C/L/only.log", "a");
    std::unique_ptr<os::File> held;
    os::OpenMode noSharing{os::kAccessWrite, os::kShareNone, os::Disposition::kOpenExisting};
    ASSERT_EQ(os::Files().Open(u"C:\\L\\only.log", noSharing, held), os::kErrorSuccess);
    EXPECT_FALSE(EmptyFolder(u"C:\\L"));
    // Closing the handle lifts the refusal, so the same call now succeeds.
    held.reset();
    EXPECT_TRUE(EmptyFolder(u"C:\\L"));
}

struct LastEntryCase {
    const char* held;  // the one file that cannot be deleted
    bool result;
};

// The result is that of the last entry in the listing order of NTFS (by upper-cased name).
TEST_F(Folders, EmptyFolderReportsOnTheLastEntryInNtfsOrder) {
    // Sorted by upper-cased name the order is a.log, B.log, c.log, so a refusal of c.log alone
    // gives false; the deletion of c.log hides the other two.
    const LastEntryCase cases[] = {{"a.log", true}, {"B.log", true}, {"c.log", false}};
    for (const LastEntryCase& c : cases) {
        // Created in the reverse of the expected order: a walk in creation order would end with
        // a.log and fail the first case.
        for (const char* name : {"c.log", "B.log", "a.log"}) {
            m_.Put(std::string("drives/C/L/") + name, "x");
        }
        std::unique_ptr<os::File> held;
        os::OpenMode noSharing{os::kAccessWrite, os::kShareNone, os::Disposition::kOpenExisting};
        ASSERT_EQ(os::Files().Open(u"C:\\L\\" + Utf8ToWide(c.held), noSharing, held),
                  os::kErrorSuccess);
        EXPECT_EQ(EmptyFolder(u"C:\\L"), c.result) << c.held;
        held.reset();
        // Removes the file that was held, so the next round starts with its own three files.
        std::filesystem::remove_all(m_.drive('C') + "/L");
    }
}

TEST_F(Folders, TestsForFoldersAndFiles) {
    m_.Put("drives/C/f.txt", "x");
    EXPECT_TRUE(IsDirectoryPath(u"C:\\Windows"));
    // A trailing backslash must not change the answer.
    EXPECT_TRUE(IsDirectoryPath(u"c:\\windows\\system32\\"));
    EXPECT_FALSE(IsDirectoryPath(u"C:\\f.txt"));
    EXPECT_FALSE(IsDirectoryPath(u"C:\\none"));
    EXPECT_FALSE(IsDirectoryPath(u""));
    EXPECT_TRUE(FileExists(u"C:\\F.TXT"));
    // FileExists is true for folders too; use IsDirectoryPath to tell them apart.
    EXPECT_TRUE(FileExists(u"C:\\Windows"));
    EXPECT_FALSE(FileExists(u"C:\\none"));
}

TEST_F(Folders, CreateFolderPathMakesEveryLevel) {
    EXPECT_TRUE(CreateFolderPath(u"D:\\KytSoft\\Guard_123456\\Log"));
    EXPECT_TRUE(std::filesystem::is_directory(m_.drive('D') + "/KytSoft/Guard_123456/Log"));
    EXPECT_TRUE(CreateFolderPath(u"d:\\kytsoft\\Guard_123456"));  // already there
    // There is no drive Q on this machine, so not even the first level can be made.
    EXPECT_FALSE(CreateFolderPath(u"Q:\\x"));
}

TEST_F(Folders, FilesRoundTripOnTheHostMachine) {
    ASSERT_TRUE(WriteFileData(u"C:\\data.bin", "abc", 3, true));  // created by append
    ASSERT_TRUE(WriteFileData(u"C:\\data.bin", "def", 3, true));
    EXPECT_EQ(m_.Get("drives/C/data.bin"), "abcdef");
    // The other spelling must reach the same file, replacing its 6 bytes instead of creating a
    // second one.
    ASSERT_TRUE(WriteFileData(u"C:\\DATA.bin", "x", 1, false));
    EXPECT_EQ(m_.Get("drives/C/data.bin"), "x");
    EXPECT_EQ(GetFileLength(u"C:\\data.bin"), 1u);
    EXPECT_EQ(GetFileLength(u"C:\\missing.bin"), 0u);
    char buffer[8];
    std::uint32_t size = sizeof buffer;
    // Offset 5 lies past the single byte left: the read succeeds and sets the size to 0.
    ASSERT_TRUE(ReadFileData(u"C:\\data.bin", 5, buffer, size));
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace kyt
