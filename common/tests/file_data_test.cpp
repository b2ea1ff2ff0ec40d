/*
 * Checks WriteFileData, ReadFileData and GetFileLength against an in-memory file that can fail at
 * a chosen step. The fixture installs a fixed clock, a debugger capture and the fake file system,
 * so a test can compare complete trace texts and the exact open requests. Write failures are
 * expected as stamped ANSI lines, read failures as bare wide texts, and length failures leave no
 * trace. The fake keeps its content, fault and recorded opens between calls within one test, so
 * the order of calls matters.
 */
#include <gtest/gtest.h>

#include "common/file.h"
#include "common/tests/fakes.h"
#include "common/text.h"

namespace kyt {
namespace {

// The fixed clock's {2024, 5, 3, 1, 13, 7, 9, 0} as a trace prints it: the day is the 1, and the 3
// before it, the weekday, does not appear. The two spaces at the end belong to the stamp.
const char kStamp[] = "2024:05:01_13:07:09  ";

// The 936 bytes that a trace text in UTF-8 must become.
std::string Ansi936(const char* utf8) {
    return WideToAnsi(Utf8ToWide(utf8));
}

// The fake files are declared before the area that refers to them, so they are still alive when
// the area is destroyed.
class FileData : public ::testing::Test {
  protected:
    testing::FakeSeam seam_;
    testing::FaultyFiles files_;
    os::ScopedArea<os::FileSystem> filesArea_{files_};
};

// One failing write: the step at which the fake fails, the mode, the code it returns and the trace
// text expected without stamp and line end.
struct WriteFault {
    testing::FaultyFiles::Step step;
    bool append;
    os::WinError error;
    const char* text;  // UTF-8
};

TEST_F(FileData, WriteFailuresTraceTheStepAndCode) {
    const WriteFault faults[] = {
        {testing::FaultyFiles::kOpen, false, 32, u8"创建文件或者打开文件失败 ErrorCode = [32]"},
        {testing::FaultyFiles::kOpen, true, 5, u8"创建文件或者打开文件失败 ErrorCode = [5]"},
        {testing::FaultyFiles::kSeek, true, 87, u8"移动指针到文件末尾失败 ErrorCode = [87]"},
        {testing::FaultyFiles::kWrite, false, 112, u8"写文件数据失败 ErrorCode = [112]"},
        {testing::FaultyFiles::kWrite, true, 39, u8"写文件数据失败 ErrorCode = [39]"},
    };
    for (const WriteFault& f : faults) {
        // The capture is shared by the rounds, so it is emptied to let the count of 1 below apply
        // to this fault alone.
        seam_.debugger.ansi.clear();
        files_.failAt = f.step;
        files_.error = f.error;
        EXPECT_FALSE(WriteFileData(u"C:\\x.db", "abc", 3, f.append));
        // Must stop the test on a mismatch, because the next line reads element 0.
        ASSERT_EQ(seam_.debugger.ansi.size(), 1u) << f.text;
        EXPECT_EQ(seam_.debugger.ansi[0], kStamp + Ansi936(f.text) + "\r\n");
    }
}

// Appending must seek to the end first: "old" has 3 bytes, so "+new" lands at 3. Replacing relies
// on the disposition, as the fake clears its content for kCreateAlways alone.
TEST_F(FileData, WriteOpensWithoutSharingToAppendOrReplace) {
    files_.content = "old";
    ASSERT_TRUE(WriteFileData(u"C:\\x.db", "+new", 4, true));
    EXPECT_EQ(files_.content, "old+new");
    ASSERT_TRUE(WriteFileData(u"C:\\x.db", "fresh", 5, false));
    EXPECT_EQ(files_.content, "fresh");
    ASSERT_EQ(files_.opens.size(), 2u);
    EXPECT_EQ(files_.opens[0].share, os::kShareNone);
    EXPECT_EQ(files_.opens[0].access, os::kAccessWrite);
    EXPECT_EQ(files_.opens[0].disposition, os::Disposition::kOpenAlways);
    EXPECT_EQ(files_.opens[1].disposition, os::Disposition::kCreateAlways);
    EXPECT_TRUE(seam_.debugger.ansi.empty());
}

TEST_F(FileData, WriteRefusesAnEmptyPathOrMissingDataSilently) {
    EXPECT_FALSE(WriteFileData(u"", "abc", 3, false));
    EXPECT_FALSE(WriteFileData(u"C:\\x.db", nullptr, 3, false));
    // Checked before the last call of this test, which does open the file.
    EXPECT_TRUE(files_.opens.empty());
    EXPECT_TRUE(seam_.debugger.ansi.empty());
    EXPECT_TRUE(WriteFileData(u"C:\\x.db", nullptr, 0, false));  // an empty file
}

struct ReadFault {
    testing::FaultyFiles::Step step;
    os::WinError error;
    std::u16string text;
};

// The whole captured list is compared, so one text per failure is required, without stamp or line
// end.
TEST_F(FileData, ReadFailuresWriteWideTexts) {
    const ReadFault faults[] = {
        {testing::FaultyFiles::kOpen, 2, u"打开文件失败 ErrorCode = [2]"},
        {testing::FaultyFiles::kSeek, 131, u"SetFilePointer FASLSE ErrorCode = [131]"},
        {testing::FaultyFiles::kRead, 33, u"ReadFile FASLSE ErrorCode = [33]"},
    };
    for (const ReadFault& f : faults) {
        seam_.debugger.wide.clear();
        files_.failAt = f.step;
        files_.error = f.error;
        char buffer[8];
        // Set anew in each round, since the size is passed by reference and carries the count
        // back.
        std::uint32_t size = sizeof buffer;
        EXPECT_FALSE(ReadFileData(u"C:\\x.db", 0, buffer, size));
        EXPECT_EQ(seam_.debugger.wide, std::vector<std::u16string>{f.text});
        EXPECT_TRUE(seam_.debugger.ansi.empty());
    }
}

// With the fake's 10 bytes, offset 8 yields the last 2 and offset 100 succeeds with 0. Offset -1
// gets the fake's negative-seek error, whose code is the 131 in the trace.
TEST_F(FileData, ReadTakesABlockFromTheOffset) {
    char buffer[4];
    std::uint32_t size = sizeof buffer;
    ASSERT_TRUE(ReadFileData(u"C:\\x.db", 8, buffer, size));
    EXPECT_EQ(std::string(buffer, size), "89");
    size = sizeof buffer;
    ASSERT_TRUE(ReadFileData(u"C:\\x.db", 100, buffer, size));
    EXPECT_EQ(size, 0u);
    size = sizeof buffer;
    EXPECT_FALSE(ReadFileData(u"C:\\x.db", -1, buffer, size));  // before the start
    EXPECT_EQ(seam_.debugger.wide.back(), u"SetFilePointer FASLSE ErrorCode = [131]");
    EXPECT_EQ(files_.opens[0].share, os::kShareRead);
    EXPECT_EQ(files_.opens[0].disposition, os::Disposition::kOpenExisting);
}

TEST_F(FileData, ReadRefusesBadArgumentsWithoutOpening) {
    char buffer[4];
    std::uint32_t size = 4, zero = 0;
    EXPECT_FALSE(ReadFileData(u"", 0, buffer, size));
    EXPECT_FALSE(ReadFileData(u"C:\\x.db", 0, nullptr, size));
    EXPECT_FALSE(ReadFileData(u"C:\\x.db", 0, buffer, zero));
    EXPECT_TRUE(files_.opens.empty());
    EXPECT_TRUE(seam_.debugger.wide.empty());
}

// The 10 is the length of the fake's default content. A length of 0 therefore stands for an empty
// file as well as for a failed open or size query, and callers get no trace to tell them apart.
TEST_F(FileData, LengthIsZeroWhenTheFileCannotBeOpened) {
    EXPECT_EQ(GetFileLength(u"C:\\x.db"), 10u);
    files_.failAt = testing::FaultyFiles::kOpen;
    files_.error = 2;
    EXPECT_EQ(GetFileLength(u"C:\\x.db"), 0u);
    files_.failAt = testing::FaultyFiles::kSize;
    EXPECT_EQ(GetFileLength(u"C:\\x.db"), 0u);
    EXPECT_TRUE(seam_.debugger.ansi.empty());
    EXPECT_TRUE(seam_.debugger.wide.empty());
}

}  // namespace
}  // namespace kyt
