// The interception logs read as the console shows them, on a temporary host machine.
#include "admin/log_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/tests/temp_machine.h"

namespace kyt::admin {
namespace {

const std::u16string kFolder = u"C:\\KytSoft\\Log";
// The same folder as kFolder, as a path inside the temporary machine's host directory, where Put
// creates the files.
const std::string kHostFolder = "drives/C/KytSoft/Log/";

// Code page 936: 拦截 (refused), 未拦截 (not refused), 写 (write), 删除 (delete).
const std::string kRefused = "\xC0\xB9\xBD\xD8";
// Ends with the very bytes of kRefused, so a search for a part of the text would take it for a
// refusal.
const std::string kNotRefused = "\xCE\xB4\xC0\xB9\xBD\xD8";
const std::string kWrite = "\xD0\xB4";
const std::string kDelete = "\xC9\xBE\xB3\xFD";

// One log line: time, verdict, account, process with its id, process path, operation and path,
// parted by tabs and ended by CR CR LF.
std::string Line(const std::string& time, const std::string& process, const std::string& op,
                 const std::string& path, const std::string& verdict = kRefused) {
    return time + "\t" + verdict + "\tAdministrator\t" + process + "\tC:\\w3\\" + process + "\t" +
           op + "\t" + path + "\r\r\n";
}

// Two days of logs among files that are no logs. The later day mixes two full lines with one of
// another form, an empty one and a last line without its end.
class LogViewTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(machine_.created(), os::kErrorSuccess);
        machine_.Put(kHostFolder + "2026-12-24.log", Line(" 9:00:00", "a.exe(1)", kWrite, "C:\\x"));
        machine_.Put(kHostFolder + "2026-12-25.log",
                     Line(" 9:05:01", "w3wp.exe(1234)", kWrite, "C:\\Web\\Index.html") +
                         "a line of another form\r\r\n\r\r\n" +
                         Line("10:00:00", "PHP-CGI.exe(77)", kDelete, "C:\\web\\up\\a.php",
                              kNotRefused) +
                         "10:00:01\t" + kRefused + "\tAdmin");  // being written
        // Near misses for a day's name: no date, a month of one digit, another extension.
        for (const char* other : {"notes.log", "2026-1-05.log", "2026-12-26.txt"})
            machine_.Put(kHostFolder + other, "x\r\r\n");
        // Putting a file inside creates a folder named like a day's log, which LogDays must not
        // list.
        machine_.Put(kHostFolder + "2026-12-01.log/inside", "");
    }
    os::host::TempMachine machine_;
};

TEST_F(LogViewTest, DaysAreTheDatedFilesNewestFirst) {
    EXPECT_EQ(LogDays(kFolder), (std::vector<std::string>{"2026-12-25", "2026-12-24"}));
    // The folder may be given with or without its closing "\".
    EXPECT_EQ(LogDays(kFolder + u"\\"), LogDays(kFolder));
    EXPECT_TRUE(LogDays(u"C:\\NoLog").empty());
}

TEST_F(LogViewTest, DayIsReadNewestFirstWithoutTheLineBeingWritten) {
    // The service holds the file open for appending the whole time.
    std::unique_ptr<os::File> appender;
    // Sharing on Windows works both ways: the reader must itself allow writing by others, or its
    // open fails while this handle exists. kOpenAlways keeps the existing content.
    ASSERT_EQ(os::Files().Open(kFolder + u"\\2026-12-25.log",
                               {os::kAccessWrite, os::kShareRead | os::kShareWrite,
                                os::Disposition::kOpenAlways},
                               appender),
              os::kErrorSuccess);
    const std::vector<LogEntry> entries = ReadLogDay(kFolder, "2026-12-25");
    // Three entries: the empty line and the unfinished 10:00:01 line are left out.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].time, "10:00:00");
    EXPECT_EQ(entries[0].verdict, "未拦截");
    EXPECT_EQ(entries[0].process, "PHP-CGI.exe(77)");
    EXPECT_EQ(entries[0].operation, "删除");
    EXPECT_EQ(entries[0].path, "C:\\web\\up\\a.php");
    // A line that does not parse is kept with its text in `line` and its fields empty.
    EXPECT_EQ(entries[1].line, "a line of another form");
    EXPECT_TRUE(entries[1].time.empty() && entries[1].operation.empty());
    // The leading space of a one-digit hour is kept.
    EXPECT_EQ(entries[2].time, " 9:05:01");
    EXPECT_EQ(entries[2].verdict, "拦截");
    EXPECT_EQ(entries[2].account, "Administrator");
    EXPECT_EQ(entries[2].process, "w3wp.exe(1234)");
    EXPECT_EQ(entries[2].line.find(" 9:05:01\t拦截\tAdministrator\tw3wp.exe(1234)\t"), 0u);

    std::uint32_t written = 0;
    // Continues the unfinished line right after its account "Admin", from the process field to the
    // line end.
    const std::string rest = "\tx.exe(5)\tC:\\x.exe\t" + kWrite + "\tC:\\y\r\r\n";
    // A handle opened for plain writing starts at offset 0, so without the seek the text would
    // overwrite the first line.
    ASSERT_EQ(appender->Seek(0, os::SeekOrigin::kEnd, nullptr), os::kErrorSuccess);
    ASSERT_EQ(appender->Write(rest.data(), static_cast<std::uint32_t>(rest.size()), written),
              os::kErrorSuccess);
    const std::vector<LogEntry> grown = ReadLogDay(kFolder, "2026-12-25");
    // The completed line now counts and, being the newest, comes first.
    ASSERT_EQ(grown.size(), 4u);
    EXPECT_EQ(grown[0].process, "x.exe(5)");
}

TEST_F(LogViewTest, MissingDayOrNoDayTextGivesNothing) {
    EXPECT_TRUE(ReadLogDay(kFolder, "2026-12-23").empty());
    // None of these is exactly YYYY-MM-DD. The day becomes part of a file name, so "..\..\x" would
    // lead out of the log folder.
    for (const char* bad : {"", "2026-12-2", "..\\..\\x", "2026-12-25.log", "2026/12/25"})
        EXPECT_TRUE(ReadLogDay(kFolder, bad).empty()) << bad;
}

TEST_F(LogViewTest, FilterByVerdictOperationWordProcessAndPath) {
    const std::vector<LogEntry> all = ReadLogDay(kFolder, "2026-12-25");
    const struct {
        LogFilter filter;
        size_t count;
    } cases[] = {
        {{}, 3},
        {{"拦截", "", "", ""}, 1},  // the whole word: 未拦截 is not a refusal
        {{"未拦截", "", "", ""}, 1},
        {{"未拦截", "", "w3wp", ""}, 0},
        {{"", "写", "", ""}, 1},
        {{"", "写入", "", ""}, 0},  // a word, not a part of one
        {{"", "", "php-cgi", ""}, 1},
        {{"", "", "W3WP.EXE", ""}, 1},
        {{"", "", "", "c:\\WEB\\"}, 2},
        {{"", "删除", "w3wp", ""}, 0},
        {{"", "", "", "another"}, 0},  // an unparsed line has no path
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Filter(all, c.filter).size(), c.count)
            << c.filter.verdict << "|" << c.filter.operation << "|" << c.filter.process << "|"
            << c.filter.path;
    }
}

// CR CR LF, CR LF and a bare LF all end a line, and empty lines are dropped. The second argument
// decides whether a last line without an end, here "c", is returned.
TEST(LogLinesTest, LineEndsAndTheUnterminatedLast) {
    EXPECT_EQ(LogLinesOf("a\r\r\nb\r\n\nc", false), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(LogLinesOf("a\r\r\nb\r\n\nc", true), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(LogLinesOf("", true).empty());
}

}  // namespace
}  // namespace kyt::admin
