/*
 * Appends message box records to a file, reads them back and feeds the line parser damaged input.
 * A record is one line of eight tab-separated fields, so tabs and line breaks inside a field have
 * to be escaped.
 */
#include "platform/host/dialogs/box_records.h"

#include <gtest/gtest.h>

#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

TEST(HostBoxRecords, KeepEveryFieldThroughTheFile) {
    TempMachine m;
    std::string folder = m.root() + "/msgbox";
    BoxRecord box{"2024-05-01 13:07:09.123", 4242, "Kyt Setup", 0x124, 7, "queue", "提醒",
                  "a\tb\r\nc\\d\x01"};
    ASSERT_TRUE(AppendBoxRecord(folder, box));
    // Puts two damaged lines between the valid records; the reader must skip them and go on, or
    // the second record would be lost.
    m.Put("msgbox/boxes", m.Get("msgbox/boxes") + "broken line\n\t\t\n");
    box.answer = 6;
    ASSERT_TRUE(AppendBoxRecord(folder, box));

    std::vector<BoxRecord> records = ReadBoxRecords(folder);
    ASSERT_EQ(records.size(), 2u);
    const BoxRecord& r = records[0];
    EXPECT_EQ(r.time, box.time);
    EXPECT_EQ(r.pid, 4242);
    EXPECT_EQ(r.program, "Kyt Setup");
    EXPECT_EQ(r.style, 0x124u);
    EXPECT_EQ(r.answer, 7);
    EXPECT_EQ(r.source, "queue");
    EXPECT_EQ(r.caption, "提醒");
    EXPECT_EQ(r.text, box.text);
    EXPECT_EQ(records[1].answer, 6);
}

TEST(HostBoxRecords, RefusesMalformedLines) {
    BoxRecord r;
    const std::string good = "t\t1\tp\t0x00000004\t6\tqueue\tc\ttext";
    EXPECT_TRUE(ParseBoxRecord(good, r));
    // In turn: a style without 0x, a pid that is no number, a negative answer, a missing field and
    // an unknown escape.
    for (const char* bad : {"t\t1\tp\t4\t6\tqueue\tc\ttext", "t\tx\tp\t0x4\t6\tqueue\tc\ttext",
                            "t\t1\tp\t0x4\t-6\tqueue\tc\ttext", "t\t1\tp\t0x4\t6\tqueue\tc",
                            "t\t1\tp\t0x4\t6\tqueue\tc\tbad\\q"}) {
        EXPECT_FALSE(ParseBoxRecord(bad, r)) << bad;
    }
    // Numbers must be whole fields (no zero byte cuts them short) and a pid must fit.
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes, where a plain C string would end. The long pid
    // fits an unsigned 64-bit number but not a signed one.
    for (const std::string& bad :
         {"t\t1\0\tp\t0x4\t6\tqueue\tc\ttext"s, "t\t1\tp\t0x\0!\t6\tqueue\tc\ttext"s,
          "t\t1\tp\t0x4\t6\0\tqueue\tc\ttext"s,
          "t\t15372286603184019792\tp\t0x4\t6\tqueue\tc\ttext"s}) {
        EXPECT_FALSE(ParseBoxRecord(bad, r)) << bad;
    }
}

}  // namespace
}  // namespace kyt::os::host
