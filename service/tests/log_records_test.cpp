// Interception records to log lines, written into a real host machine's files.
#include "service/log_records.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/tests/temp_machine.h"
#include "service/json_line.h"
#include "service/log_line.h"
#include "service/process_accounts.h"
#include "service/tests/recording_debugger.h"
#include "service/tests/service_fakes.h"

namespace kyt {
namespace {

std::string Ansi(std::u16string_view text) {
    return WideToAnsi(text);
}

const DeviceDriveMap kDrives = {{"\\Device\\HarddiskVolume2", "C:"}};

class LogRecordsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(machine_.created(), os::kErrorSuccess);
        machine_.Put("drives/C/KytSoft/Log/.keep", "");
        sessions_.processes = {{1, 1234, u"notepad.exe", "S-1-5-21-1"},
                               {1, 88, u"w3wp.exe", "S-1-5-20"}};
        sessions_.accounts = {{"S-1-5-21-1", "Administrator"}};
    }
    std::string LogFile(const char* day, const char* extension = ".log") {
        return machine_.Get(std::string("drives/C/KytSoft/Log/") + day + extension);
    }
    // "拦截|pid|notepad.exe|<image>|写入|<path>" in code page 936.
    static std::string Record(const std::string& pid, const std::string& path) {
        return Ansi(u"拦截") + "|" + pid + "|notepad.exe|\\Device\\HarddiskVolume2\\Windows\\" +
               "notepad.exe|" + Ansi(u"写入") + "|" + path;
    }

    os::host::TempMachine machine_;
    test::FakeClock clock_;
    os::ScopedArea<os::Clock> clockArea_{clock_};
    test::FakeSessions sessions_;
    os::ScopedArea<os::Sessions> sessionsArea_{sessions_};
    test::RecordingDebugger debugger_;
    os::ScopedArea<os::DebugOutput> debuggerArea_{debugger_};
    test::FakeEventLog events_;
    os::ScopedArea<os::EventLog> eventsArea_{events_};
    const std::string folder_ = "C:\\KytSoft\\Log\\";
};

TEST_F(LogRecordsTest, OneRecordIsOneLineByteForByte) {
    WriteRecords(Record("1234", "\\Device\\HarddiskVolume2\\www\\index.htm\\") + "{#}", kDrives,
                 folder_);
    // Six fields become seven columns: the time comes first, the pid is looked up for the account,
    // and it is then joined to the program name as notepad.exe(1234). Both device paths turn into
    // drive paths.
    EXPECT_EQ(LogFile("2024-03-07"), " 9:05:03\t" + Ansi(u"拦截") +
                                         "\tAdministrator\tnotepad.exe(1234)\t"
                                         "C:\\Windows\\notepad.exe\t" +
                                         Ansi(u"写入") + "\tC:\\www\\index.htm\\\r\r\n");
    EXPECT_EQ(sessions_.enumerations, 1);
}

TEST_F(LogRecordsTest, SplitsRecordsAndDropsThoseWithoutSixFields) {
    // The two middle records are dropped: one has five fields, the other has six of which one is
    // empty. The last record has no {#} behind it and must still be written.
    const std::string reply = Record("1234", "\\Device\\HarddiskVolume2\\a") + "{#}" +
                              "a|1|b|c|d{#}" + "a|1||b|c|d{#}" +               // five, empty field
                              Record(" 88x", "\\Device\\HarddiskVolume2\\b");  // no {#}
    WriteRecords(reply, kDrives, folder_);
    const std::vector<std::string> lines = SplitAnsi(LogFile("2024-03-07"), "\r\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\tAdministrator\tnotepad.exe(1234)\t"), std::string::npos);
    // pid " 88x" reads as 88, whose SID names no account; the field itself is kept.
    EXPECT_NE(lines[1].find("\t" + Ansi(u"未知") + "\tnotepad.exe( 88x)\t"), std::string::npos);
    EXPECT_EQ(sessions_.enumerations, 1);  // one list for the whole reply
    // One lookup for each of the two written records; the dropped ones ask for no account.
    EXPECT_EQ(sessions_.lookups, 2);
}

// Code page 936 characters may end in the byte of "|" or begin "{#}" with their second
// byte (弢 8F 7C, 亄 81 7B); a kernel's short name may end in half a character. Each record
// is still one line with its path whole, and the driver's cut marker passes unchanged.
TEST_F(LogRecordsTest, DoubleByteCharactersAreNoSeparators) {
    const std::string bar = Ansi(u"弢");
    const std::string brace = Ansi(u"亄");
    const std::string cut = "\\Device\\HarddiskVolume2\\" + bar + "<...>" + bar + "\\";
    const std::string halfName = Ansi(u"拦截") + "|1234|" + Ansi(u"中文") + "\xB3|\\x.exe|" +
                                 Ansi(u"写入") + "|\\Device\\HarddiskVolume2\\a\\";
    WriteRecords(Record("1234", "\\Device\\HarddiskVolume2\\" + bar + ".html\\") + "{#}" +
                     Record("1234", "\\Device\\HarddiskVolume2\\" + brace + "#}.html\\") + "{#}" +
                     Record("1234", cut) + "{#}" + halfName + "{#}",
                 kDrives, folder_);
    const std::vector<std::string> lines = SplitAnsi(LogFile("2024-03-07"), "\r\r\n");
    ASSERT_EQ(lines.size(), 4u);
    const auto ends = [](const std::string& line, const std::string& path) {
        const std::string tail = Ansi(u"写入") + "\tC:\\" + path;
        return line.size() > tail.size() &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(ends(lines[0], bar + ".html\\")) << lines[0];
    EXPECT_TRUE(ends(lines[1], brace + "#}.html\\")) << lines[1];
    EXPECT_TRUE(ends(lines[2], bar + "<...>" + bar + "\\")) << lines[2];
    EXPECT_NE(lines[3].find("\t" + Ansi(u"中文") + "\xB3(1234)\t\\x.exe\t"), std::string::npos);
}

TEST_F(LogRecordsTest, GoneProcessAndFailedListGiveUnknown) {
    WriteRecords(Record("4321", "p"), kDrives, folder_);
    // Pid 1234 would give Administrator if the list could be read, so the unknown account of this
    // second line comes from the failure alone. The line is written all the same.
    sessions_.enumerateResult = 5;
    WriteRecords(Record("1234", "q"), kDrives, folder_);
    const std::vector<std::string> lines = SplitAnsi(LogFile("2024-03-07"), "\r\r\n");
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("\t" + Ansi(u"未知") + "\t"), std::string::npos) << line;
    }
}

TEST_F(LogRecordsTest, EachLocalDayHasItsFile) {
    // The fourth value is the day of the month. Two seconds pass between the writes, and the file
    // is chosen by the clock at each of them: the 7th, then the 8th.
    clock_.now = {2024, 3, 4, 7, 23, 59, 59, 0};
    WriteRecords(Record("1234", "late"), kDrives, folder_);
    clock_.now = {2024, 3, 5, 8, 0, 0, 1, 0};
    WriteRecords(Record("1234", "early"), kDrives, folder_);
    EXPECT_NE(LogFile("2024-03-07").find("23:59:59\t"), std::string::npos);
    EXPECT_EQ(LogFile("2024-03-07").find("early"), std::string::npos);
    EXPECT_EQ(LogFile("2024-03-08").substr(0, 9), " 0:00:01\t");
}

TEST_F(LogRecordsTest, LinesAreAppendedToWhatTheFileHolds) {
    machine_.Put("drives/C/KytSoft/Log/2024-03-07.log", "old\r\r\n");
    WriteRecords(Record("1234", "x"), kDrives, folder_);
    EXPECT_EQ(LogFile("2024-03-07").substr(0, 6), "old\r\r\n");
    EXPECT_EQ(SplitAnsi(LogFile("2024-03-07"), "\r\r\n").size(), 2u);
}

TEST_F(LogRecordsTest, UnopenableFileTracesAndLosesTheLine) {
    WriteRecords(Record("1234", "x"), kDrives, "C:\\NoSuch\\Log\\");
    ASSERT_EQ(debugger_.raw_ansi.size(), 1u);
    EXPECT_EQ(debugger_.raw_ansi[0],
              "fopen false  C:\\NoSuch\\Log\\2024-03-07.log   " + Ansi(u"【3】"));
}

TEST_F(LogRecordsTest, JsonLogWritesOneObjectPerRecordBesideTheDaysLog) {
    clock_.now.milliseconds = 120;
    clock_.now.utcOffsetMinutes = 480;
    const std::string reply = Record("1234", Ansi(u"\\Device\\HarddiskVolume2\\网")) + "{#}" +
                              "a|1|b|c|d{#}" +
                              Record("4321", Ansi(u"\\Device\\HarddiskVolume2\\网站\\首页.html"));
    WriteRecords(reply, kDrives, folder_, true);
    const std::vector<std::string> lines = SplitAnsi(LogFile("2024-03-07", ".jsonl"), "\n");
    ASSERT_EQ(lines.size(), 2u) << LogFile("2024-03-07", ".jsonl");
    EXPECT_EQ(lines[1],
              "{\"time\":\"2024-03-07T09:05:03.120+08:00\",\"event\":1001,\"verdict\":\"拦截\","
              "\"pid\":4321,\"process\":\"notepad.exe\",\"image\":\"C:\\\\Windows\\\\notepad.exe\","
              "\"operation\":\"写入\",\"path\":\"C:\\\\网站\\\\首页.html\",\"account\":null}");
    EXPECT_NE(lines[0].find("\"pid\":1234,"), std::string::npos);
    EXPECT_NE(lines[0].find("\"account\":\"Administrator\"}"), std::string::npos);
    EXPECT_EQ(LogFile("2024-03-07", ".jsonl").back(), '\n');
    EXPECT_EQ(SplitAnsi(LogFile("2024-03-07"), "\r\r\n").size(), 2u);  // the log as ever
}

TEST_F(LogRecordsTest, WithoutJsonLogThereIsNoJsonFile) {
    WriteRecords(Record("1234", "x"), kDrives, folder_);
    EXPECT_FALSE(machine_.Exists("drives/C/KytSoft/Log/2024-03-07.jsonl"));
    EXPECT_FALSE(LogFile("2024-03-07").empty());
}

TEST_F(LogRecordsTest, AJsonLineNeverJoinsALineCutShort) {
    machine_.Put("drives/C/KytSoft/Log/2024-03-07.jsonl", "{\"whole\":1}\n{\"cut");
    WriteRecords(Record("1234", "x"), kDrives, folder_, true);
    const std::vector<std::string> lines = SplitAnsi(LogFile("2024-03-07", ".jsonl"), "\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "{\"cut");
    EXPECT_EQ(lines[2].substr(0, 9), "{\"time\":\"");
}

// Whatever bytes a name holds, the line stays one valid JSON object of UTF-8.
TEST_F(LogRecordsTest, ControlCharactersAndBytesWithoutACharacterStayJson) {
    const std::string path = std::string("\\Device\\HarddiskVolume2\\a\"b\x01\x1b[2J") + "\\\xc0 " +
                             "\\\x80\xff\\";  // C0 before a blank: no pair
    WriteRecords(Record("1234", path), kDrives, folder_, true);
    const std::string line = LogFile("2024-03-07", ".jsonl");
    EXPECT_NE(line.find("\"path\":\"C:\\\\a\\\"b\\u0001\\u001b[2J\\\\\ufffd "
                        "\\\\\u20ac\uf8f5\\\\\",\"account\""),
              std::string::npos)
        << line;
}

TEST_F(LogRecordsTest, EveryRecordIsAnEventKeyedOnItsVerdict) {
    const std::string recorded = Ansi(u"未拦截") + Record("1234", "q").substr(Ansi(u"拦截").size());
    WriteRecords(Record("1234", "\\Device\\HarddiskVolume2\\p") + "{#}" + recorded + "{#}a|b{#}",
                 kDrives, folder_);
    const std::vector<test::FakeEventLog::Event> events = events_.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].source, u"KytGuard");
    EXPECT_EQ(events[0].id, 1001u);
    EXPECT_EQ(events[0].level, os::EventLevel::kWarning);
    EXPECT_EQ(events[0].fields,
              (std::vector<std::string>{"verdict=拦截", "pid=1234", "process=notepad.exe",
                                        "image=C:\\Windows\\notepad.exe", "operation=写入",
                                        "path=C:\\p", "account=Administrator"}));
    EXPECT_EQ(events[0].numbers,
              (std::vector<bool>{false, true, false, false, false, false, false}));
    EXPECT_EQ(events[1].id, 1002u);
    EXPECT_EQ(events[1].level, os::EventLevel::kInformation);
    EXPECT_EQ(events[1].fields.front(), "verdict=未拦截");
}

TEST(JsonLine, TimeIsIso8601WithTheZoneOffset) {
    struct Case {
        int offset;
        const char* text;
    } cases[] = {{480, "2024-03-07T09:05:03.007+08:00"},
                 {-330, "2024-03-07T09:05:03.007-05:30"},
                 {0, "2024-03-07T09:05:03.007+00:00"}};
    for (const Case& c : cases) {
        os::LocalTime time{2024, 3, 4, 7, 9, 5, 3, 7};
        time.utcOffsetMinutes = c.offset;
        EXPECT_EQ(IsoTimeText(time), c.text);
    }
}

TEST(LogLine, ClockPadsTheHourWithABlank) {
    EXPECT_EQ(LogClockText({2024, 1, 1, 1, 9, 5, 3, 0}), " 9:05:03");
    EXPECT_EQ(LogClockText({2024, 1, 1, 1, 0, 0, 0, 0}), " 0:00:00");
    EXPECT_EQ(LogClockText({2024, 1, 1, 1, 23, 59, 59, 0}), "23:59:59");
}

TEST(LogLine, LongLineIsCutAtACharacterBoundary) {
    EXPECT_EQ(CutLogLine(std::string(5000, 'a')).size(), 4095u);
    EXPECT_EQ(CutLogLine(std::string(4095, 'a')).size(), 4095u);
    // A double-byte character across the limit goes as a whole.
    const std::string wide = std::string(4094, 'a') + Ansi(u"拦截");
    // Byte 4095 would be the first half of a two-byte character, so the cut moves back to 4094.
    EXPECT_EQ(CutLogLine(wide), std::string(4094, 'a'));
    // 4093 + 2 is exactly 4095, so the first character stays and the second goes as a whole.
    const std::string aligned = std::string(4093, 'a') + Ansi(u"拦截");
    EXPECT_EQ(CutLogLine(aligned), std::string(4093, 'a') + Ansi(u"拦"));
}

TEST(ProcessId, ReadAsAtoiDoes) {
    // Leading blanks are skipped and reading stops at the first character that is no digit;
    // without digits the id is 0. A number too large for 32 bits gives the highest value and does
    // not wrap round.
    struct Case {
        const char* text;
        std::uint32_t id;
    } cases[] = {{"1234", 1234}, {"  42abc", 42}, {"x1", 0}, {"", 0}, {"99999999999", 0xFFFFFFFF}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseProcessId(c.text), c.id) << c.text;
    }
}

}  // namespace
}  // namespace kyt
