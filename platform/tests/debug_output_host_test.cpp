/*
 * Writes through the debug output seam and reads the records back from debug.log in the temporary
 * machine's root. One test checks text conversion and the sender's fields, the other that
 * concurrent writers keep their records whole.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/host/debug/debug_channel.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

TEST(HostDebugOutput, RecordsBothChannelsAsUtf8) {
    TempMachine m;
    Debugger().WriteAnsi("\xd6\xd0\xce\xc4 C:\\a\r\n");  // "中文" in 936
    Debugger().WriteWide(u"宽 text");
    std::vector<DebugRecord> records = ReadDebugChannel(m.root() + "/debug.log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].wide);
    EXPECT_EQ(records[0].text, u8"中文 C:\\a\r\n");
    EXPECT_EQ(records[0].pid, static_cast<long>(getpid()));
    EXPECT_EQ(records[0].program, "kyt_platform_tests");
    EXPECT_TRUE(records[1].wide);
    EXPECT_EQ(records[1].text, u8"宽 text");
}

TEST(HostDebugOutput, ThreadsOfOneProgramNeverInterleave) {
    TempMachine m;
    const int kThreads = 4, kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // A line repeats its thread's own letter, so bytes from another thread inside it would
            // show.
            std::string line(3000, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                Debugger().WriteAnsi(line);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<DebugRecord> records = ReadDebugChannel(m.root() + "/debug.log");
    // Four threads with 100 lines each must give 400 records; a lost or split one changes the
    // count.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const DebugRecord& r : records) {
        // An empty text fails as well, because the expected string is 3000 characters long
        // whatever the first one is.
        ASSERT_EQ(r.text, std::string(3000, r.text[0]));
    }
}

}  // namespace
}  // namespace kyt::os::host
