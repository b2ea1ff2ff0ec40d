/*
 * Turns debug records into text lines, parses them back and reads a channel file made of such
 * lines. The five fields are separated by tabs, and the newline at the end also tells a finished
 * record from one still being written.
 */
#include "platform/host/debug/debug_channel.h"

#include <gtest/gtest.h>

#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

TEST(DebugChannel, RecordIsOneLineAndParsesBack) {
    // The text ends in a real backslash and the letter n; unless the backslash is doubled, parsing
    // would turn the pair into a newline.
    DebugRecord record{"2024-05-01 13:07:09.123", 4242, "Kyt\tGd", false,
                       "C:\\Log\\a.log\r\nline\x01two\\n"};
    std::string line = FormatDebugRecord(record);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line,
              "2024-05-01 13:07:09.123\t4242\tKyt\\tGd\tA\tC:\\\\Log\\\\a.log\\r\\nline\\x01two"
              "\\\\n\n");
    DebugRecord parsed;
    ASSERT_TRUE(ParseDebugRecord(line, parsed));
    EXPECT_EQ(parsed.time, record.time);
    EXPECT_EQ(parsed.pid, 4242);
    EXPECT_EQ(parsed.program, record.program);
    EXPECT_FALSE(parsed.wide);
    EXPECT_EQ(parsed.text, record.text);
}

TEST(DebugChannel, RejectsMalformedLines) {
    DebugRecord parsed;
    // Besides missing fields, an unknown channel letter and a bad pid, this covers an unknown
    // escape and a hex escape with one digit instead of two.
    for (const char* line : {"", "t\t1\tp\tX\ttext", "t\tpid\tp\tA\ttext", "t\t1\tp\tA\tbad\\q",
                             "t\t1\tp\tA\tcut\\x4", "t\t1\tp"}) {
        EXPECT_FALSE(ParseDebugRecord(line, parsed)) << line;
    }
    // The pid must be the whole field (no zero byte cuts it short) and fit.
    using namespace std::string_literals;
    for (const std::string& line :
         {"t\t12\0x\tp\tA\ttext"s, "t\t99999999999999999999999\tp\tA\ttext"s}) {
        EXPECT_FALSE(ParseDebugRecord(line, parsed)) << line;
    }
}

TEST(DebugChannel, ARecordStillBeingAppendedIsNotRead) {
    TempMachine m;
    DebugRecord first{"2024-05-01 13:07:09.123", 1, "a", true, "complete"};
    DebugRecord second{"2024-05-01 13:07:09.124", 2, "b", true, "cut short"};
    std::string whole = FormatDebugRecord(first) + FormatDebugRecord(second);
    // Cutting five bytes leaves "cut s" as the second text. Its five fields are still there, so
    // the missing newline is what shows that the record is incomplete.
    m.Put("debug.log", whole.substr(0, whole.size() - 5));
    std::vector<DebugRecord> records = ReadDebugChannel(m.root() + "/debug.log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "complete");
    m.Put("debug.log", whole);
    EXPECT_EQ(ReadDebugChannel(m.root() + "/debug.log").size(), 2u);
}

}  // namespace
}  // namespace kyt::os::host
