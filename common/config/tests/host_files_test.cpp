// config.db and KytGuard.db on a real host machine in a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "common/config/config_file.h"
#include "common/config/install_record.h"
#include "common/config/stored_form.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/tests/temp_machine.h"

namespace kyt {
namespace {

// A fixed time lets the test compare the record's time stamp as exact text.
class FixedClock : public os::Clock {
  public:
    // Month, day, hour, minute and second are below ten, so the expected 2024-01-05 08:03:09 also
    // shows the padding with zeros.
    os::LocalTime Now() override { return {2024, 1, 5, 5, 8, 3, 9, 0}; }
    std::uint32_t TickCount() override { return 1; }
};

class HostFilesTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running without its machine.
    void SetUp() override { ASSERT_EQ(machine_.created(), os::kErrorSuccess); }
    os::host::TempMachine machine_;
};

TEST_F(HostFilesTest, ConfigFileIsWrittenWholeAndReadBack) {
    const std::u16string path = u"C:\\KytSoft\\config.db";
    // Longer than the new content: 98 bytes of plaintext are padded to 112 and stored as 224
    // digits, so a leftover of the old file would show.
    machine_.Put("drives/C/KytSoft/config.db", std::string(1000, 'X'));  // replaced, not kept
    // The folder name takes two bytes per character in code page 936, so the round trip also
    // covers bytes outside ASCII.
    const std::string plaintext =
        "<KytGuard><Settings><System>1</System></Settings>" +
        WideToAnsi(u"<Tasks><MainPath>D:\\网站\\</MainPath><#@#></Tasks>");
    ASSERT_TRUE(WriteConfigFile(path, plaintext));
    EXPECT_EQ(machine_.Get("drives/C/KytSoft/config.db"), EncipherToText(plaintext));
    EXPECT_EQ(ReadConfigFile(path), plaintext);
}

TEST_F(HostFilesTest, ConfigFileReadOutcomes) {
    // The order matters: the missing case must run before the others create the file, which then
    // stays for the rest of the loop.
    const struct {
        const char* name;
        bool create;
        std::string content;
        ConfigFileRead outcome;
        std::string text;
    } cases[] = {
        {"missing", false, "", ConfigFileRead::NoLength, ""},
        {"empty", true, "", ConfigFileRead::NoLength, ""},
        {"zero byte first", true, std::string("\0AB", 3), ConfigFileRead::EmptyText, ""},
        {"text to the first zero", true, std::string("AB\0CD", 5), ConfigFileRead::Ok, "AB"},
    };
    for (const auto& c : cases) {
        if (c.create)
            machine_.Put("drives/C/c.db", c.content);
        // The old text shows that the output is replaced on failures too, not only on success.
        std::string text = "old";
        EXPECT_EQ(ReadConfigFileText(u"C:\\c.db", text), c.outcome) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    machine_.Put("drives/C/plain.db", "<KytGuard><Settings>");
    // Plain text that was never enciphered: its characters decode to garbage, which does not begin
    // with the root marker.
    EXPECT_EQ(ReadConfigFile(u"C:\\plain.db"), std::nullopt);
}

TEST_F(HostFilesTest, InstallRecordIsFiveLinesReplacingTheOldFile) {
    FixedClock clock;
    // Declared after the clock and therefore destroyed before it, so the scope never outlasts the
    // clock it refers to.
    os::ScopedArea<os::Clock> scope(clock);
    // The key "other" must be gone afterwards; the record is replaced, not merged.
    machine_.Put("drives/C/Windows/KytGuard.db", "[kyt]\r\nSYSOK=0\r\nother=1\r\n");
    const std::u16string record = InstallRecordPath(u"C:\\Windows");
    EXPECT_EQ(record, u"C:\\Windows\\KytGuard.db");
    ASSERT_TRUE(WriteInstallRecord(record, u"3.0.0.0", u"D:\\防篡改\\Guard_123456"));
    EXPECT_EQ(machine_.Get("drives/C/Windows/KytGuard.db"),
              "[kyt]\r\nversion=3.0.0.0\r\napppath=D:\\" + WideToAnsi(u"防篡改") +
                  "\\Guard_123456\r\nsettime=2024-01-05 08:03:09\r\nSYSOK=1\r\n");
    // Reads the default path, which names the same file as the record written above.
    EXPECT_TRUE(ReadStartMarker());
}

TEST_F(HostFilesTest, StartMarkerIsGoodOnlyForTheExactTextOne) {
    EXPECT_TRUE(ReadStartMarker());  // no file: healthy
    ASSERT_TRUE(WriteInstallRecord(std::u16string(kStartMarkerFile), u"3.0.0.0", u"C:\\K"));
    ASSERT_TRUE(WriteStartMarker(u"0"));
    EXPECT_FALSE(ReadStartMarker());
    const std::string after = machine_.Get("drives/C/Windows/KytGuard.db");
    // Setting the marker must leave the installer's other keys in place.
    EXPECT_NE(after.find("apppath=C:\\K\r\n"), std::string::npos);
    EXPECT_NE(after.find("SYSOK=0"), std::string::npos);
    // The profile functions trim blanks around a value as Windows does, so " 1" is "1".
    for (const char16_t* value : {u"true", u"11", u""}) {
        // The empty value is not the same as a missing key: the key exists, so the default "1"
        // does not apply.
        ASSERT_TRUE(WriteStartMarker(value));
        EXPECT_FALSE(ReadStartMarker()) << WideToUtf8(value);
    }
    ASSERT_TRUE(WriteStartMarker(u"1"));
    EXPECT_TRUE(ReadStartMarker());
}

TEST_F(HostFilesTest, StartMarkerWithoutTheKeyIsGood) {
    machine_.Put("drives/C/Windows/KytGuard.db", "[kyt]\r\nversion=3.0.0.0\r\n");
    // The section is there and only the key is missing, which is enough for the default "1" to
    // apply.
    EXPECT_TRUE(ReadStartMarker());
}

}  // namespace
}  // namespace kyt
