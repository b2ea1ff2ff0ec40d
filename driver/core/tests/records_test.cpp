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

// The six fields of a record; the last, the path, is the rest (it may hold bytes "|").
std::vector<std::string> Fields(const std::string& record) {
    std::vector<std::string> fields;
    const std::string body = record.substr(0, record.rfind("{#}"));
    size_t from = 0;
    for (size_t bar; fields.size() < 5 && (bar = body.find('|', from)) != std::string::npos;
         from = bar + 1)
        fields.push_back(body.substr(from, bar - from));
    fields.push_back(body.substr(from));
    return fields;
}

bool Lead(char c) {
    return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) != 0xFF;
}

// Whether a character of the code page 936 `text` starts at byte `at`.
bool CharacterStartsAt(const std::string& text, size_t at) {
    size_t i = 0;
    while (i < at)
        i += Lead(text[i]) ? 2u : 1u;
    return i == at;
}

// A field cut at the marker: what comes before it is the text's beginning, what comes
// after it its end, both whole characters.
void ExpectCutOf(const std::string& field, const std::string& text) {
    const size_t marker = field.find("<...>");
    ASSERT_NE(marker, std::string::npos) << field;
    const std::string head = field.substr(0, marker);
    const std::string tail = field.substr(marker + 5);
    EXPECT_EQ(text.compare(0, head.size(), head), 0);
    EXPECT_TRUE(CharacterStartsAt(text, head.size())) << head.size();
    ASSERT_LT(tail.size(), text.size());
    EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
    EXPECT_TRUE(CharacterStartsAt(text, text.size() - tail.size())) << tail.size();
    EXPECT_GT(head.size(), 32u);
    EXPECT_GT(tail.size(), 32u);
}

TEST_F(RecordsTest, RecordUpToTheLimitIsWhole) {
    const size_t fixed =
        std::string("\xC0\xB9\xBD\xD8|1234|php-cgi.exe||\xD0\xDE\xB8\xC4|{#}").size() +
        kImage.size();
    const std::string path = "\\Device\\HarddiskVolume2\\" + std::string(1023 - fixed - 24, 'p');
    Append(path);
    const std::string record = Drain();
    EXPECT_EQ(record.size(), 1023u);
    EXPECT_EQ(Fields(record)[5], path);
}

// A refusal at a path too long for the record is recorded with the path cut, not lost.
TEST_F(RecordsTest, LongPathIsRecordedCutWithAMarker) {
    Load({{"\\Device\\HarddiskVolume2\\wwwroot\\", "M", "", {}}});
    for (size_t length : {1000u, 5000u, 60000u}) {
        const std::string name =
            "\\Device\\HarddiskVolume2\\wwwroot\\" + std::string(length, 'd') + "\\shell.php";
        EXPECT_TRUE(Refused(Write(name))) << length;
        ++fake.second;  // the cut texts are alike: in one second they would be one record
        const std::string record = Drain();
        ASSERT_EQ(record.size(), 1023u) << length;  // the path takes all the room left
        const std::vector<std::string> fields = Fields(record);
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[3], kImage);
        ExpectCutOf(fields[5], name + "\\");
        EXPECT_EQ(fields[5].find("\\Device\\HarddiskVolume2\\wwwroot\\"), 0u);
        EXPECT_EQ(fields[5].substr(fields[5].size() - 11), "\\shell.php\\");
    }
}

TEST_F(RecordsTest, CutsFallBetweenDoubleByteCharacters) {
    // 嘰 and 弢 end in the bytes of "\" and "|", 网 is an ordinary character.
    std::string chinese;
    for (int i = 0; i < 200; ++i)
        chinese += "\x87\x5C\x8F\x7C\xCD\xF8";
    for (size_t shift = 0; shift < 4; ++shift) {
        const std::string path =
            "\\Device\\HarddiskVolume2\\" + std::string(shift, 'a') + chinese + "\\";
        Append(path);
        const std::vector<std::string> fields = Fields(Drain());
        ASSERT_EQ(fields.size(), 6u) << shift;
        ExpectCutOf(fields[5], path);
    }
}

TEST_F(RecordsTest, LongImagePathIsCutToo) {
    const std::string image = "\\Device\\HarddiskVolume1\\" + std::string(5000, 'i') + "\\x.exe";
    fake.SetImage(5, image);
    Append(kPath, "x.exe", 5);
    std::vector<std::string> fields = Fields(Drain());
    ASSERT_EQ(fields.size(), 6u);
    ExpectCutOf(fields[3], image);
    EXPECT_EQ(fields[3].substr(fields[3].size() - 6), "\\x.exe");
    EXPECT_EQ(fields[5], kPath);              // a short path stays whole
    fake.SetImage(6, std::string(700, 'j'));  // long, but convertible whole: cut as a text
    const std::string path = kPath + std::string(3000, 'k') + "\\";
    Append(path, "x.exe", 6);
    const std::string record = Drain();
    EXPECT_EQ(record.size(), 1023u);
    fields = Fields(record);
    ASSERT_EQ(fields.size(), 6u);
    ExpectCutOf(fields[3], std::string(700, 'j'));
    ExpectCutOf(fields[5], path);
    EXPECT_LE(fields[3].size(), fields[5].size());  // the room is shared, the path first
}

// Every length around the limit, for both fields, in ASCII and double-byte texts: a record
// never passes its 1,023 bytes, is cut only when it must be, and then keeps both ends.
TEST_F(RecordsTest, EveryLengthFitsAndIsCutOnlyWhenNeeded) {
    const std::string fixed = "\xC0\xB9\xBD\xD8|7|x.exe||\xD0\xDE\xB8\xC4|{#}";
    int second = 0;
    for (size_t imageLength : {10u, 500u, 990u, 1100u}) {
        const std::string image = std::string(imageLength, 'i');
        fake.SetImage(7, image);
        for (size_t length = 0; length < 1100; length += 7) {
            for (const char* unit : {"p", "\xCD\xF8"}) {
                std::string path = "\\";
                while (path.size() < length)
                    path += unit;
                fake.second = ++second % 60;
                Append(path, "x.exe", 7);
                const std::string record = Drain();
                ASSERT_FALSE(record.empty()) << imageLength << " " << length;
                EXPECT_LE(record.size(), 1023u);
                const std::vector<std::string> fields = Fields(record);
                ASSERT_EQ(fields.size(), 6u);
                const bool fits = fixed.size() + image.size() + path.size() <= 1023;
                EXPECT_EQ(fields[3] == image && fields[5] == path, fits)
                    << imageLength << " " << length;
                if (fields[5] != path)
                    ExpectCutOf(fields[5], path);
                if (fields[3] != image)
                    ExpectCutOf(fields[3], image);
            }
        }
    }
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
