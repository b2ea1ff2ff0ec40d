// The host machine's event log: its records, the area over a real machine, and the
// system-log form of an event.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "platform/event_log.h"
#include "platform/host/debug/event_record.h"
#include "platform/host/seam/system_log.h"
#include "platform/json_text.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

// The values cover the format's hard cases: non-ASCII text, a path holding a tab, CR, LF and
// backslashes, and an empty value.
EventRecord Sample() {
    return {"2024-05-01 13:07:09.123",
            4242,
            "KytGdSvc.exe",
            "KytGuard",
            "Warning",
            1001,
            {{"verdict", "拦截"}, {"path", "D:\\a\tb\r\nc\\"}, {"account", ""}}};
}

TEST(EventRecords, RecordIsOneLineAndParsesBack) {
    const std::string line = FormatEventRecord(Sample());
    // Tabs separate the columns and a newline ends the record, so inside a value those bytes are
    // written as two-character escapes, and a backslash is doubled to keep the escapes
    // unambiguous. The path's real tab thus becomes a backslash and a "t", while an empty value
    // still keeps its "account=".
    EXPECT_EQ(line,
              "2024-05-01 13:07:09.123\t4242\tKytGdSvc.exe\tKytGuard\tWarning\t1001"
              "\tverdict=拦截\tpath=D:\\\\a\\tb\\r\\nc\\\\\taccount=\n");
    EventRecord parsed;
    ASSERT_TRUE(ParseEventRecord(line, parsed));
    EXPECT_EQ(parsed.time, "2024-05-01 13:07:09.123");
    EXPECT_EQ(parsed.pid, 4242);
    EXPECT_EQ(parsed.source, "KytGuard");
    EXPECT_EQ(parsed.level, "Warning");
    EXPECT_EQ(parsed.eventId, 1001u);
    EXPECT_EQ(parsed.fields, Sample().fields);

    // `parsed` still holds three fields from the first parse, so this also checks that parsing
    // replaces old fields instead of adding to them.
    EventRecord bare = Sample();
    bare.fields.clear();
    ASSERT_TRUE(ParseEventRecord(FormatEventRecord(bare), parsed));
    EXPECT_TRUE(parsed.fields.empty());
}

TEST(EventRecords, RejectsMalformedLines) {
    EventRecord parsed;
    // In order: nothing at all, no event id, an unknown level, a pid that is not a number, letters
    // inside the id, an id beyond 32 bits, a field without '=', a field with an empty name, and an
    // unknown escape.
    for (const char* line :
         {"", "t\t1\tp\ts\tWarning", "t\t1\tp\ts\tLoud\t1001", "t\tx\tp\ts\tWarning\t1001",
          "t\t1\tp\ts\tWarning\t10x1", "t\t1\tp\ts\tWarning\t99999999999",
          "t\t1\tp\ts\tWarning\t1001\tnoequals", "t\t1\tp\ts\tWarning\t1001\t=value",
          "t\t1\tp\ts\tWarning\t1001\tname=bad\\q"}) {
        EXPECT_FALSE(ParseEventRecord(line, parsed)) << line;
    }
}

TEST(EventRecords, AnEventBeingAppendedIsNotRead) {
    TempMachine m;
    const std::string whole = FormatEventRecord(Sample()) + FormatEventRecord(Sample());
    // Dropping the last three bytes leaves the second record ending in "accoun", with neither '='
    // nor newline, as a reader could find it halfway through a write. The complete first record
    // must still be returned.
    m.Put("eventlog.log", whole.substr(0, whole.size() - 3));
    EXPECT_EQ(ReadEventLog(m.root() + "/eventlog.log").size(), 1u);
    m.Put("eventlog.log", whole);
    EXPECT_EQ(ReadEventLog(m.root() + "/eventlog.log").size(), 2u);
}

TEST(HostEventLog, EachReportIsARecordOfTheMachinesEventLog) {
    TempMachine m;
    ASSERT_EQ(m.created(), kErrorSuccess);
    // Taken directly from DefaultArea, not through the seam, so the host's own implementation is
    // what runs.
    EventLog& log = DefaultArea<EventLog>();
    EXPECT_EQ(log.Report(u"KytTest", EventLevel::kInformation, 1000, {}), kErrorSuccess);
    EXPECT_EQ(log.Report(u"KytTest", EventLevel::kError, 7,
                         {{"path", u"D:\\网站\\a.html"}, {"pid", u"12", true}}),
              kErrorSuccess);
    const std::vector<EventRecord> records = ReadEventLog(m.root() + "/eventlog.log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].pid, static_cast<long>(getpid()));
    // This is the test executable's name; renaming that program means changing this line.
    EXPECT_EQ(records[0].program, "kyt_platform_tests");
    EXPECT_EQ(records[0].source, "KytTest");
    EXPECT_EQ(records[0].level, "Information");
    EXPECT_EQ(records[0].eventId, 1000u);
    EXPECT_TRUE(records[0].fields.empty());
    EXPECT_EQ(records[1].level, "Error");
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // The `true` flag on "pid" leaves no trace in the record, where every value is text.
    EXPECT_EQ(records[1].fields, (Fields{{"path", "D:\\网站\\a.html"}, {"pid", "12"}}));
}

TEST(HostEventLog, AnUnwritableLogGivesTheError) {
    TempMachine m;
    // Opening a directory for writing fails even for root, whereas permission bits alone would not
    // stop a test run as root.
    ASSERT_EQ(::mkdir((m.root() + "/eventlog.log").c_str(), 0700), 0);  // a folder in its place
    EXPECT_EQ(DefaultArea<EventLog>().Report(u"KytTest", EventLevel::kWarning, 1, {}),
              kErrorAccessDenied);
}

TEST(SystemLog, MessageIsOneJsonObjectAfterTheCeeCookie) {
    EXPECT_EQ(SystemLogMessage(1000, {}), "@cee: {\"event\":1000}");
    // A field flagged `true` is written as a bare number only if its text is one: 1234 loses its
    // quotes, but "12x" keeps them, since the object would otherwise not be valid JSON.
    EXPECT_EQ(SystemLogMessage(1001, {{"verdict", u"拦截"},
                                      {"pid", u"1234", true},
                                      {"path", u"D:\\a\"b\n"},
                                      {"count", u"12x", true}}),
              "@cee: {\"event\":1001,\"verdict\":\"拦截\",\"pid\":1234,"
              "\"path\":\"D:\\\\a\\\"b\\n\",\"count\":\"12x\"}");
}

TEST(SystemLog, EveryLevelGoesToTheAuthorisationFacility) {
    // A syslog priority holds the severity in its low three bits and the facility above them, so
    // the two combine with OR: 80 | 3 = 83 for an error.
    EXPECT_EQ(SystemLogPriority(EventLevel::kError), LOG_AUTHPRIV | LOG_ERR);
    EXPECT_EQ(SystemLogPriority(EventLevel::kWarning), LOG_AUTHPRIV | LOG_WARNING);
    EXPECT_EQ(SystemLogPriority(EventLevel::kInformation), LOG_AUTHPRIV | LOG_INFO);
}

TEST(JsonText, EscapesWhatWouldBreakALineOrAString) {
    // The string with the zero character needs its explicit length, or it would end at once.
    // U+00A0 is the first character past the escaped range 7F to 9F and stays as it is.
    struct Case {
        std::u16string text;
        std::string json;
    } cases[] = {
        {u"", "\"\""},
        {u"D:\\网站\\a.html", "\"D:\\\\网站\\\\a.html\""},
        {u"q\"uote", "\"q\\\"uote\""},
        {u"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::u16string(u"\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {u"\x7f\x80\x9f\xa0", "\"\\u007f\\u0080\\u009f\u00a0\""},
        {u"\u2028\u2029", "\"\\u2028\\u2029\""},
        {u"\xd800x\xdc00", "\"\ufffdx\ufffd\""},  // unpaired surrogates
        {u"\U0001F600", "\"\U0001F600\""},
    };
    // Starting from "[" shows that the function appends to the string and keeps what was there.
    for (const Case& c : cases) {
        std::string out = "[";
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, "[" + c.json) << c.json;
    }
}

}  // namespace
}  // namespace kyt::os::host
