#include "service/rule_set_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/config/config_writer.h"
#include "common/config/stored_form.h"
#include "common/text.h"
#include "service/tests/config_tasks.h"
#include "service/tests/recording_debugger.h"

namespace kyt {
namespace {

using test::kDrives;
using test::Task;

// The sources hold UTF-8, while the document and the image carry code page 936 bytes, so Chinese
// text must be converted before lengths and offsets are compared.
std::string U8(const char* utf8) {
    return WideToAnsi(Utf8ToWide(utf8));
}

std::string Stored(const std::vector<ConfigTask>& tasks) {
    return EncipherToText(BuildConfigDocument({InstallerSettings(), tasks}));
}

int32_t Int32At(std::string_view bytes, size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

bool AllZero(std::string_view bytes) {
    return bytes.find_first_not_of('\0') == std::string_view::npos;
}

// The image starts with 8 bytes, the rule count and four switches, followed by 64 entries: 8 + 64
// * 9496 = 607752. An entry is 24 bytes of flags, exception count and path length, a path field of
// 1024 and 64 exception slots of 132, which adds up to 9496.
constexpr size_t kEntry0 = 8;
constexpr size_t kEntryBytes = 9496;

class RuleSetImageTest : public testing::Test {
  protected:
    test::RecordingDebugger debugger_;
    os::ScopedArea<os::DebugOutput> scope_{debugger_};
};

TEST_F(RuleSetImageTest, KnownDocumentGivesTheExpectedBytesAndTraces) {
    ConfigTask file = Task("D:\\site\\index.html", "100100", "C:\\x", "111111");
    file[TaskElement::File] = "1";
    const std::string stored = Stored(
        {Task("C:\\off\\", "111111", "", "000000", false),
         Task("C:\\wwwroot\\", "011000", U8("C:\\wwwroot\\upload\\||D:\\日志\\"), "010010"), file});

    const auto image = BuildRuleSetImage(stored, kDrives);
    ASSERT_NE(image, nullptr);
    const std::string_view bytes = ImageBytes(*image);
    ASSERT_EQ(bytes.size(), 607752u);
    EXPECT_EQ(Int32At(bytes, 0), 2);
    EXPECT_EQ(bytes.substr(4, 4), std::string("\1\1\1\0", 4));  // System ProtSelf AutoLog SysLog

    const std::string_view e0 = bytes.substr(kEntry0, kEntryBytes);
    // Byte 0 marks a file task, bytes 1 to 6 hold the prohibitions and bytes 7 to 12 the
    // permissions of the exceptions. So "011000" sets bytes 2 and 3, and "010010" sets bytes 8 and
    // 11.
    EXPECT_EQ(e0.substr(0, 16), std::string("\0\0\1\1\0\0\0\0\1\0\0\1\0\0\0\0", 16));
    EXPECT_EQ(Int32At(e0, 16), 2);
    const std::string path0 = "\\Device\\HarddiskVolume2\\wwwroot\\";
    EXPECT_EQ(Int32At(e0, 20), static_cast<int32_t>(path0.size()));
    EXPECT_EQ(e0.substr(24, path0.size()), path0);
    EXPECT_TRUE(AllZero(e0.substr(24 + path0.size(), 1024 - path0.size())));
    const std::string slot0 = "\\Device\\HarddiskVolume2\\wwwroot\\upload\\";
    const std::string slot1 = "\\Device\\HarddiskVolume3\\" + U8("日志\\");
    EXPECT_EQ(Int32At(e0, 1048), static_cast<int32_t>(slot0.size()));
    EXPECT_EQ(e0.substr(1052, slot0.size()), slot0);
    EXPECT_TRUE(AllZero(e0.substr(1052 + slot0.size(), 128 - slot0.size())));
    EXPECT_EQ(Int32At(e0, 1048 + 132), static_cast<int32_t>(slot1.size()));
    EXPECT_EQ(e0.substr(1052 + 132, slot1.size()), slot1);
    EXPECT_TRUE(AllZero(e0.substr(1048 + 2 * 132)));

    const std::string_view e1 = bytes.substr(kEntry0 + kEntryBytes, kEntryBytes);
    // "100100" sets bytes 1 and 4. The task's permissions "111111" are dropped together with its
    // exception, so bytes 7 to 12 stay 0.
    EXPECT_EQ(e1.substr(0, 16), std::string("\1\1\0\0\1\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(Int32At(e1, 16), 0);  // forbidden reading carries no exceptions
    EXPECT_EQ(e1.substr(24, 39), "\\Device\\HarddiskVolume3\\site\\index.html");
    EXPECT_TRUE(AllZero(bytes.substr(kEntry0 + 2 * kEntryBytes)));

    // Settings come first, then each rule followed by its own exceptions. The number in an
    // exception line counts within the rule, and the second rule, left without exceptions, gets
    // one line only. The disabled task leaves no line.
    const std::vector<std::string> expected = {
        "A:总开关=[1] 日志=[1] 忽略explorer.exe进程日志=[0] 自我保护=[1]\r\n",
        "A:第[0]组  路径=[\\Device\\HarddiskVolume2\\wwwroot\\] 禁止读=[0] 禁止写=[1] 禁止删=[1] "
        "禁止执行=[0] 禁止创建=[0] 禁止重名=[0]\r\n",
        "A:第[0]组白名单[\\Device\\HarddiskVolume2\\wwwroot\\upload\\]\r\n",
        "A:第[1]组白名单[\\Device\\HarddiskVolume3\\日志\\]\r\n",
        "A:白名单共[2]组  允许读=[0] 允许写=[1] 允许删=[0] 允许执行=[0] 允许创建=[1] "
        "允许重名=[0]\r\n",
        "A:第[1]组  路径=[\\Device\\HarddiskVolume3\\site\\index.html] 禁止读=[1] 禁止写=[0] "
        "禁止删=[0] 禁止执行=[1] 禁止创建=[0] 禁止重名=[0]\r\n",
    };
    EXPECT_EQ(debugger_.lines, expected);
    ASSERT_FALSE(debugger_.raw_ansi.empty());
    EXPECT_EQ(debugger_.raw_ansi[0],
              U8("总开关=[1] 日志=[1] 忽略explorer.exe进程日志=[0] 自我保护=[1]\r\n"));
    // The same line as code page 936 bytes, independent of the converter.
    EXPECT_EQ(debugger_.raw_ansi[0],
              "\xd7\xdc\xbf\xaa\xb9\xd8=[1] \xc8\xd5\xd6\xbe=[1] \xba\xf6\xc2\xd4"
              "explorer.exe\xbd\xf8\xb3\xcc\xc8\xd5\xd6\xbe=[0] "
              "\xd7\xd4\xce\xd2\xb1\xa3\xbb\xa4=[1]\r\n");
}

// Audit reaches entry byte 13 and one trace line more; the other bytes and traces of the
// task are those of the same task without it.
TEST_F(RuleSetImageTest, AuditTaskSetsEntryByteThirteen) {
    ConfigTask audited = Task("C:\\trial\\", "011000");
    audited[TaskElement::Audit] = "1";
    const auto plain = BuildRuleSetImage(Stored({Task("C:\\trial\\", "011000")}), kDrives);
    const std::vector<std::string> plainTraces = debugger_.lines;
    debugger_.lines.clear();
    const auto image = BuildRuleSetImage(Stored({audited}), kDrives);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(plain->rules[0].audit, 0);
    EXPECT_EQ(image->rules[0].audit, 1);
    const std::string_view bytes = ImageBytes(*image);
    EXPECT_EQ(bytes[kEntry0 + 13], '\1');
    std::string expected(ImageBytes(*plain));
    expected[kEntry0 + 13] = '\1';
    EXPECT_EQ(bytes, expected);
    std::vector<std::string> traces = plainTraces;
    traces.push_back("A:第[0]组  仅记录，不拦截\r\n");
    EXPECT_EQ(debugger_.lines, traces);
}

TEST_F(RuleSetImageTest, NothingIsBuiltForABadFile) {
    // The trace tells how far the text got: no text at all, a text that does not decipher to the
    // right beginning, or settings not found between their tags. A zero byte in front counts as no
    // text, although the string is five bytes long.
    const struct {
        const char* name;
        std::string text;
        const char* trace;
    } cases[] = {
        {"empty", "", "W:服务 strConfig.empty()\r\n"},
        {"zero byte first",
         std::string("\0"
                     "ABCD",
                     5),
         "W:服务 strConfig.empty()\r\n"},
        {"other key", EncipherToText(BuildConfigDocument({InstallerSettings(), {}}), CAES("x")),
         "W:包头不正确！\r\n"},
        {"not hexadecimal", std::string(352, 'Q'), "W:包头不正确！\r\n"},
        {"plaintext as file", "<KytGuard><Settings>", "W:包头不正确！\r\n"},
        {"no settings", EncipherToText("<KytGuard><Tasks></Tasks>"), "W:系统设置不正确！\r\n"},
        {"settings in wrong order",
         EncipherToText("<KytGuard></Settings><System>1</System><Settings>"),
         "W:系统设置不正确！\r\n"},
    };
    for (const auto& c : cases) {
        debugger_.lines.clear();
        EXPECT_EQ(BuildRuleSetImage(c.text, kDrives), nullptr) << c.name;
        EXPECT_EQ(debugger_.lines, std::vector<std::string>{c.trace}) << c.name;
    }
}

TEST_F(RuleSetImageTest, MissingTasksEndSendsTheSettingsAlone) {
    // The end tag of Tasks is missing, so the task begun here is ignored while the settings still
    // count. "true" is not "1", so ProtSelf, the second switch, becomes 0.
    const std::string plain =
        "<KytGuard><Settings><System>1</System><AutoLog>0</AutoLog><SysLog>1</SysLog>"
        "<ProtSelf>true</ProtSelf></Settings><Tasks><Enabled>1</Enabled><MainPath>C:\\</MainPath>";
    const auto image = BuildRuleSetImage(EncipherToText(plain), kDrives);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ruleCount, 0);
    EXPECT_EQ(ImageBytes(*image).substr(4, 4), std::string("\1\0\0\1", 4));
    EXPECT_TRUE(AllZero(ImageBytes(*image).substr(8)));
    EXPECT_EQ(debugger_.lines.size(), 1u);
}

TEST_F(RuleSetImageTest, SeventyTasksFillSixtyFourEntries) {
    std::vector<ConfigTask> tasks;
    for (int i = 0; i < 70; ++i)
        tasks.push_back(Task("C:\\t" + std::to_string(i), "010000"));
    const auto image = BuildRuleSetImage(Stored(tasks), kDrives);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ruleCount, 64);
    const wire::RuleEntry& last = image->rules[63];
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(last.path), static_cast<size_t>(last.pathLength)),
        "\\Device\\HarddiskVolume2\\t63");
    EXPECT_EQ(debugger_.lines.size(), 65u);
}

// The drive map makes a path longer; a converted path that no longer fits its field is
// skipped and leaves its place to the next one.
TEST_F(RuleSetImageTest, ConvertedPathsBeyondTheirFieldsAreSkipped) {
    const std::string device = "\\Device\\HarddiskVolume2";  // 23 bytes for "C:"
    // "C:" grows from 2 bytes to 23, so 1001 letters make exactly 1024 and 1002 make 1025. For an
    // exception 105 letters make 128 and 106 make 129.
    const std::string fits = "C:" + std::string(1024 - device.size(), 'a');
    const std::string tooLong = "C:" + std::string(1025 - device.size(), 'b');
    const std::string slotFits = "C:" + std::string(128 - device.size(), 's');
    const std::string slotTooLong = "C:" + std::string(129 - device.size(), 'l');
    const auto image = BuildRuleSetImage(
        Stored({Task(tooLong, "010000"),
                Task(fits, "010000", slotTooLong + "|" + slotFits + "|D:\\u", "010000")}),
        kDrives);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->ruleCount, 1);
    const wire::RuleEntry& entry = image->rules[0];
    EXPECT_EQ(entry.pathLength, 1024);
    EXPECT_EQ(entry.path[1023], 'a');
    ASSERT_EQ(entry.exceptionCount, 2);
    EXPECT_EQ(entry.exceptions[0].length, 128);
    EXPECT_EQ(entry.exceptions[0].text[127], 's');
    EXPECT_EQ(entry.exceptions[1].length, 25);
    EXPECT_TRUE(AllZero(ImageBytes(*image).substr(kEntry0 + kEntryBytes)));
}

TEST_F(RuleSetImageTest, LargeFileIsReadWithinTheLimits) {
    std::vector<ConfigTask> tasks;
    const std::string huge = "C:\\" + std::string(100 * 1024, 'h');
    for (int i = 0; i < 10000; ++i)
        tasks.push_back(Task("C:\\t", "111111", "", "000000", false));
    tasks.push_back(Task(huge, "111111"));
    tasks.push_back(Task("C:\\end\\", "010000", huge + "|" + huge, "111111"));
    const auto image = BuildRuleSetImage(Stored(tasks), kDrives);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ruleCount, 1);
    // Reading is not forbidden here, so the permissions are kept even though neither exception
    // fits; a rule that forbids reading has them cleared.
    EXPECT_EQ(image->rules[0].exceptionCount, 0);
    EXPECT_EQ(image->rules[0].allowRead, 1);
}

}  // namespace
}  // namespace kyt
