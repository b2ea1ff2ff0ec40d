/*
 * Checks the record queue from both ends: AppendRecord filters, formats and queues a line of text,
 * and DrainRecords hands all queued lines to a reader's buffer and empties the queue. Both work on
 * the counters in state.queue, and an append also depends on the loaded settings, the registered
 * process images and the fake clock. The tests set these up first, then compare the count or the
 * drained text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

const std::string kPath = "\\Device\\HarddiskVolume2\\wwwroot\\index.html\\";
const std::string kImage = "\\Device\\HarddiskVolume1\\php\\php-cgi.exe";

class RecordsTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        ImageBuilder image;
        image.Settings(1, 0, 1, 1);
        Load(image);
        fake.SetImage(1234, kImage);
        fake.SetImage(77, "\\Device\\HarddiskVolume1\\Windows\\explorer.exe");
    }
    void Append(const std::string& path, const std::string& name = "php-cgi.exe",
                uintptr_t pid = 1234, uint8_t kind = kKindModify, int32_t verdict = 0) {
        AppendRecord(state, verdict, kind, T(path), T(name), pid);
    }
    int32_t Queued() { return LoadCount(state.queue.count); }
};

TEST_F(RecordsTest, RecordTextAndWords) {
    Append(kPath);
    const std::string head = "|1234|php-cgi.exe|" + kImage + "|";
    std::string expected = "\xC0\xB9\xBD\xD8" + head + "\xD0\xDE\xB8\xC4|" + kPath + "{#}";
    EXPECT_EQ(Drain(), expected);
    // Duplicates are judged against the last record, even one already drained. The list therefore
    // must not begin with kKindModify, which would repeat the record above within the same second
    // and be dropped.
    const std::vector<std::pair<uint8_t, std::string>> words = {
        {kKindRead, "\xB6\xC1\xC8\xA1"},   {kKindCreate, "\xB4\xB4\xBD\xA8"},
        {kKindModify, "\xD0\xDE\xB8\xC4"}, {kKindExecute, "\xD6\xB4\xD0\xD0"},
        {kKindDelete, "\xC9\xBE\xB3\xFD"}, {kKindRename, "\xD6\xD8\xC3\xFC\xC3\xFB"},
    };
    std::string all;
    for (const auto& [kind, word] : words) {
        Append(kPath, "php-cgi.exe", 1234, kind);
        all += "\xC0\xB9\xBD\xD8" + head + word + "|" + kPath + "{#}";
    }
    Append(kPath + "v1\\", "php-cgi.exe", 1234, kKindRead, 1);
    all += "\xCE\xB4\xC0\xB9\xBD\xD8" + head + "\xB6\xC1\xC8\xA1|" + kPath + "v1\\{#}";
    EXPECT_EQ(Drain(), all);
}

TEST_F(RecordsTest, DroppedRecords) {
    Append("");                         // empty path
    Append(kPath, "");                  // empty name
    Append(kPath, "php-cgi.exe", 0);    // process id 0
    Append(kPath, "EXPLORER.exe", 77);  // explorer while skipped
    Append(kPath + "Desktop.INI\\");    // desktop.ini in any case
    Append(kPath, "php-cgi.exe", 999);  // no image path
    EXPECT_EQ(Queued(), 0);
    // Process 77 still has the explorer.exe image, so the skip goes by the name passed in and not
    // by the image path.
    Append(kPath, "explorer.exe.x", 77);  // not the whole name
    EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, RecordingOffAndExplorerWhenNotSkipped) {
    ImageBuilder image;
    image.Settings(1, 0, 1, 0);
    Load(image);
    Append(kPath, "Explorer.exe", 77);
    EXPECT_EQ(Queued(), 1);
    image.Settings(1, 0, 0, 0);
    Load(image);
    // The added "x" makes this a new path, so only the recording switch can be the reason that the
    // count stays at 1.
    Append(kPath + "x");
    EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, DeduplicationWithinOneClockSecond) {
    for (int i = 0; i < 5; ++i)
        Append(kPath);
    EXPECT_EQ(Queued(), 1);
    // The clock starts at second 7. Moving it to 8 is enough for the same text to be queued again.
    fake.second = 8;
    Append(kPath);
    EXPECT_EQ(Queued(), 2);
    Append(kPath + "b\\");
    Append(kPath);
    EXPECT_EQ(Queued(), 4);  // A, B, A: three records in this second
    Drain();
    Append(kPath);  // identical to the last record in the same second: still dropped
    EXPECT_EQ(Queued(), 0);
    Append(kPath + "B\\");  // letter case does not make a new record
    Append(kPath + "b\\");
    EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, QueueHolds2048Records) {
    // Paths are numbered 0 to 2048, one more than fits. The newest record is the one lost; those
    // already queued are kept.
    for (int i = 0; i < 2049; ++i)
        Append(kPath + std::to_string(i) + "\\");
    EXPECT_EQ(Queued(), 2048);
    std::string all = Drain();
    EXPECT_EQ(all.find("\\2048\\"), std::string::npos);
    EXPECT_NE(all.find("\\2047\\{#}"), std::string::npos);
    // The same path was refused above while the queue was full. It is accepted now, so a refused
    // record is not remembered as the last one for the duplicate check.
    Append(kPath + "2048\\");
    EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, RecordLengthLimit) {
    const size_t fixed =
        std::string("\xC0\xB9\xBD\xD8|1234|php-cgi.exe||\xD0\xDE\xB8\xC4|{#}").size() +
        kImage.size();
    // Everything but the path takes 70 bytes here, 31 of them outside the image path, so a path of
    // 953 bytes gives a record of exactly 1023. One byte more and the record is dropped whole, not
    // cut.
    Append(std::string(1023 - fixed, 'p'));
    EXPECT_EQ(Queued(), 1);
    EXPECT_EQ(static_cast<size_t>(LoadCount(state.queue.total)), 1023u);
    Append(std::string(1024 - fixed, 'q'));
    EXPECT_EQ(Queued(), 1);
    fake.SetImage(5, std::string(5000, 'i'));
    Append(kPath, "x.exe", 5);
    EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, DrainBuffers) {
    uint32_t returned = 99;
    // The 'z' filling makes it visible which bytes a drain has written.
    std::vector<char> out(4096, 'z');
    EXPECT_EQ(DrainRecords(state, out.data(), 4096, &returned), 0u);
    EXPECT_EQ(returned, 0u);  // empty queue
    Append(kPath);
    uint32_t total = static_cast<uint32_t>(LoadCount(state.queue.total));
    EXPECT_EQ(DrainRecords(state, out.data(), total - 1, &returned), 0u);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(Queued(), 1);
    EXPECT_EQ(DrainRecords(state, nullptr, 4096, &returned), 0u);
    EXPECT_EQ(Queued(), 1);
    EXPECT_EQ(DrainRecords(state, out.data(), total, &returned), 0u);
    EXPECT_EQ(returned, total);
    EXPECT_EQ(out[total], 'z');  // nothing written past the buffer
    EXPECT_EQ(Queued(), 0);
    Append(kPath + "2\\");
    EXPECT_EQ(DrainRecords(state, out.data(), 4096, &returned), 0u);
    EXPECT_EQ(out[returned], 0);  // a longer buffer is zero-filled behind the reply
    EXPECT_EQ(out[4095], 0);
}

TEST_F(RecordsTest, FaultWhileWritingTheReplyKeepsTheRecords) {
    Append(kPath);
    std::vector<char> out(4096);
    // The fault hits byte 10 of the reply, after part of it may have been written. The record must
    // stay queued so that a later drain can deliver it.
    fake.faultBegin = out.data() + 10;
    fake.faultEnd = out.data() + 11;
    uint32_t returned = 0;
    EXPECT_EQ(DrainRecords(state, out.data(), 4096, &returned), kStatusAccessViolation);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, BusySidesGiveUp) {
    Append(kPath);
    // The flags are raised by hand to imitate the other side at work. Neither side waits: an
    // append that meets a drain loses its record, while a drain that meets an append returns 0
    // bytes with status 0 and keeps the queue.
    StoreFlag(state.queue.readerBusy, 1);  // a drain in progress
    Append(kPath + "x\\");
    StoreFlag(state.queue.readerBusy, 0);
    EXPECT_EQ(Queued(), 1);
    AddCount(state.queue.writersBusy, 1);  // an append in progress
    uint32_t returned = 0;
    std::vector<char> out(4096);
    EXPECT_EQ(DrainRecords(state, out.data(), 4096, &returned), 0u);
    EXPECT_EQ(returned, 0u);
    AddCount(state.queue.writersBusy, -1);
    EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, ClockText) {
    char clock[64];
    // The result is the text length without the terminator, and the numbers are not padded with
    // zeros.
    EXPECT_EQ(ClockText(state, clock, sizeof clock), 5);
    EXPECT_STREQ(clock, "9:5:7");
    fake.hour = 23;
    fake.minute = 59;
    fake.second = 10;
    ClockText(state, clock, sizeof clock);
    EXPECT_STREQ(clock, "23:59:10");
}

}  // namespace
}  // namespace kyt::core::test
