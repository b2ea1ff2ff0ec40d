// The driver link over a fake port: framing, replies, the lock, the drive map.
#include "service/driver_link.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/shell_helpers.h"
#include "common/text.h"
#include "driver/core/wire.h"
#include "platform/tests/temp_machine.h"
#include "service/tests/recording_debugger.h"
#include "service/tests/service_fakes.h"

namespace kyt {
namespace {

// The link is declared last and so destroyed first, while the fake port and debugger it may still
// call are in place.
class DriverLinkTest : public testing::Test {
  protected:
    void Connect() {
        link_.Connect();
        ASSERT_TRUE(link_.Connected());
    }
    test::FakePorts ports_;
    os::ScopedArea<os::FilterPorts> portsArea_{ports_};
    test::RecordingDebugger debugger_;
    os::ScopedArea<os::DebugOutput> debuggerArea_{debugger_};
    DriverLink link_;
};

TEST_F(DriverLinkTest, FramesEachCommandBehindATwelveByteHeader) {
    Connect();
    EXPECT_EQ(ports_.connectedTo, u"\\Kyt_New_FilterPort");
    const std::string image(wire::kRuleSetImageBytes, '\x5A');
    EXPECT_EQ(link_.FetchRecords(), 1);
    EXPECT_EQ(link_.SendCommand(0, image.data(), static_cast<std::int32_t>(image.size())), 1);
    EXPECT_EQ(link_.SendCommand(1, "abc", 3), 1);

    const std::vector<test::SentMessage> sent = ports_.Sent();
    ASSERT_EQ(sent.size(), 3u);
    // A fetch is command 2 with no payload: the second number is the header's size, 12, and the
    // third the payload's length, 0, each low byte first. The text holds zero bytes, so its length
    // must be given.
    EXPECT_EQ(sent[0].bytes, std::string("\2\0\0\0\x0C\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(sent[1].bytes.size(), 607764u);
    EXPECT_EQ(sent[1].Int(4), 12);
    EXPECT_EQ(sent[1].Int(8), 607752);
    EXPECT_EQ(sent[1].Payload(), image);
    EXPECT_EQ(sent[2].bytes, std::string("\1\0\0\0\x0C\0\0\0\3\0\0\0abc", 15));
}

TEST_F(DriverLinkTest, ReplyIsCutAtAZeroByteAndAtTheBytesReturned) {
    Connect();
    // A count of -1 lets the whole reply through. Otherwise the earlier limit wins: "abcdef" with
    // 4 bytes returned gives "abcd". "ab\0cd" ends at its zero byte although five bytes came. A
    // count beyond the buffer must not be believed.
    struct Case {
        std::string reply;
        std::int64_t returned;
        std::string expected;
    } cases[] = {
        {std::string(300, 'r'), -1, std::string(300, 'r')},
        {std::string("ab\0cd", 5), -1, "ab"},
        {"abcdef", 4, "abcd"},
        {"abc", 0, ""},
        {"abc", std::int64_t{DriverLink::kReplyBufferBytes} + 10, "abc"},
    };
    for (const Case& c : cases) {
        ports_.replies[2] = c.reply;
        ports_.returned = c.returned;
        // The old text shows that the reply is replaced even when nothing came back, as in the
        // case with 0 bytes.
        std::string reply = "old";
        EXPECT_EQ(link_.FetchRecords(reply), 1);
        EXPECT_EQ(reply, c.expected) << c.reply;
        EXPECT_EQ(link_.LastReply(), c.expected);
    }
    // A full buffer without a zero byte is read no further than the buffer.
    ports_.replies[2] = std::string(DriverLink::kReplyBufferBytes, 'x');
    ports_.returned = -1;
    EXPECT_EQ(link_.FetchRecords(), 1);
    EXPECT_EQ(link_.LastReply().size(), DriverLink::kReplyBufferBytes);
}

TEST_F(DriverLinkTest, FailedSendEmptiesTheReplyAndGivesZero) {
    Connect();
    // One good fetch comes first, since an empty LastReply after the failure proves nothing unless
    // it held text before.
    ports_.replies[2] = "rec{#}";
    ASSERT_EQ(link_.FetchRecords(), 1);
    ports_.sendResult = os::kEInvalidHandle;
    EXPECT_EQ(link_.FetchRecords(), 0);
    EXPECT_EQ(link_.LastReply(), "");
    EXPECT_EQ(link_.SendCommand(1, "x", -1), 0);  // a negative length is no message
}

TEST_F(DriverLinkTest, WithoutAPortNothingIsSent) {
    ports_.connectResult = os::kEFileNotFound;
    link_.Connect();
    EXPECT_FALSE(link_.Connected());
    EXPECT_EQ(debugger_.lines, std::vector<std::string>{"W:服务初始化通讯失败"});
    EXPECT_EQ(link_.FetchRecords(), 0);
    EXPECT_EQ(link_.SendCommand(0, "x", 1), 0);
    EXPECT_TRUE(ports_.Sent().empty());
    link_.Close();
    EXPECT_TRUE(ports_.closes.empty());
}

TEST_F(DriverLinkTest, CloseEndsTheLinkOnce) {
    Connect();
    link_.Close();
    link_.Close();
    EXPECT_EQ(ports_.closes, std::vector<std::uintptr_t>{7});
    EXPECT_EQ(link_.FetchRecords(), 0);
    EXPECT_TRUE(ports_.Sent().empty());
}

// The record thread's fetch against the watcher's command 0 and the handler's close, on
// real threads: a fetch always gets its own reply, sends never overlap, and nothing is
// sent on a closed handle.
TEST_F(DriverLinkTest, ConcurrentSendsNeitherClearAFetchNorOutliveClose) {
    Connect();
    ports_.replies[2] = "拦截|1|a|b|c|d{#}";
    // Giving up the processor in the middle of a send invites the other threads in, so sends that
    // are not kept apart are likely to overlap.
    ports_.onSend = [](std::int32_t) { std::this_thread::yield(); };
    const std::string image(wire::kRuleSetImageBytes, '\0');
    std::atomic<int> wrongReplies{0};
    std::thread fetcher([&] {
        for (int i = 0; i < 200; ++i) {
            std::string reply;
            // Fetches after the close give 0 and are not judged. The text is taken through the
            // parameter, as part of the call, so a command from the loader cannot come between the
            // fetch and the check.
            if (link_.FetchRecords(reply) == 1 && reply != "拦截|1|a|b|c|d{#}") {
                ++wrongReplies;
            }
        }
    });
    std::thread loader([&] {
        for (int i = 0; i < 50; ++i) {
            link_.SendCommand(0, image.data(), static_cast<std::int32_t>(image.size()));
        }
    });
    std::thread closer([&] {
        // The pause only makes it likely that the close falls among running sends; the checks hold
        // whichever thread ends first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        link_.Close();
    });
    // The threads use locals of this function and members of the fixture by reference, so they
    // must end before the results are read and the locals go.
    fetcher.join();
    loader.join();
    closer.join();
    EXPECT_EQ(wrongReplies, 0);
    EXPECT_FALSE(ports_.overlapped);
    EXPECT_FALSE(ports_.sentOnClosed);
}

TEST_F(DriverLinkTest, InitialiseDriverSendsTheDriveMapThenTheProgramFolder) {
    os::host::TempMachine machine;  // drives C: and D:
    ASSERT_EQ(machine.created(), os::kErrorSuccess);
    Connect();
    link_.InitialiseDriver();
    const std::vector<test::SentMessage> sent = ports_.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Command(), 3);
    EXPECT_EQ(sent[0].Int(8), 136);
    // One entry is 68 bytes: the drive text in the first 4, the device text in the other 64, both
    // filled up with zeros. Two drives make the 136 bytes checked above.
    std::string c(68, '\0');
    c.replace(0, 2, "C:");
    c.replace(4, 23, "\\Device\\HarddiskVolume2");
    EXPECT_EQ(sent[0].Payload().substr(0, 68), c);
    EXPECT_EQ(sent[0].Payload().substr(68, 2), "D:");
    EXPECT_EQ(sent[1].Command(), 1);
    EXPECT_EQ(sent[1].Payload(), link_.ToDevicePath(WideToAnsi(GetModuleFolder())));
    EXPECT_EQ(link_.ToDevicePath("C:\\web\\"), "\\Device\\HarddiskVolume2\\web\\");
}

TEST(DriveMapPayload, SkipsTextsThatFillTheirFieldAndStopsAtFifteen) {
    DeviceDriveMap map = {{"\\Device\\A", "C:"},
                          {"\\Device\\B", "LONG"},  // 4 bytes: no room for the zero
                          {"\\Device\\" + std::string(56, 'x'), "E:"}};  // 64 bytes
    std::string payload = DriveMapPayload(map);
    // Only C: is left of the three entries, since a text must be shorter than its field to keep
    // its closing zero.
    ASSERT_EQ(payload.size(), 68u);
    EXPECT_EQ(payload.substr(0, 3), std::string("C:\0", 3));

    DeviceDriveMap many;
    // Twenty drives, A: to T:, are offered and fifteen are sent; the last, at 14 * 68, is O:, the
    // fifteenth letter.
    for (char letter = 'A'; letter <= 'T'; ++letter) {
        many[std::string("\\Device\\V") + letter] = std::string(1, letter) + ":";
    }
    payload = DriveMapPayload(many);
    ASSERT_EQ(payload.size(), 15u * 68u);
    EXPECT_EQ(payload.substr(14 * 68, 2), "O:");
}

TEST(DrivePath, DeviceTextMatchesIgnoringCaseAtTheStart) {
    const DeviceDriveMap map = {{"\\Device\\HarddiskVolume2", "C:"},
                                {"\\Device\\HarddiskVolume3", "D:"}};
    // Unlike ToDevicePath, which compares the drive text with its case, this direction ignores
    // case. The rest of the path is kept as it came, and a device text further in is not replaced.
    struct Case {
        const char* device;
        const char* drive;
    } cases[] = {
        {"\\Device\\HarddiskVolume2\\www\\a.htm", "C:\\www\\a.htm"},
        {"\\DEVICE\\harddiskvolume3\\up\\", "D:\\up\\"},
        {"\\Device\\HarddiskVolume9\\x", "\\Device\\HarddiskVolume9\\x"},
        {"x\\Device\\HarddiskVolume2\\x", "x\\Device\\HarddiskVolume2\\x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToDrivePath(map, c.device), c.drive) << c.device;
    }
    EXPECT_EQ(ToDrivePath({}, "\\Device\\HarddiskVolume2\\a"), "\\Device\\HarddiskVolume2\\a");
}

}  // namespace
}  // namespace kyt
