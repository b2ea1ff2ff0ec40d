// Unit tests of the manager's pure parts: the failure actions value and count, image
// command lines, and the service record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/scm/failure_actions.h"
#include "platform/host/scm/image_command.h"
#include "platform/host/scm/service_record.h"

namespace kyt::hostscm {
namespace {

// Compares results with fixed expected values, mostly kept in local Case tables that one loop
// walks through. The encoder is first pinned byte by byte, and the decoding test then uses its
// output as input; the record test goes through text and back in the same way. The tests share no
// state, so they can run in any order. Only the last one needs real processes, because the
// effective status depends on which of them are alive.
TEST(HostScmFailureActions, EncodesWindowsLayout) {
    const std::vector<std::uint8_t> expected = {
        0x80, 0x51, 0x01, 0x00, 0, 0, 0,    0,    0, 0, 0,    0, 0x02, 0, 0, 0, 0x14, 0,
        0,    0,    0x01, 0,    0, 0, 0x60, 0xEA, 0, 0, 0x00, 0, 0,    0, 0, 0, 0,    0};
    // Numbers are stored low byte first: 86400 is 0x15180, giving 80 51 01 00, and 60000 is
    // 0xEA60, giving 60 EA 00 00. Two actions of 8 bytes after the 20-byte head make 36 bytes.
    EXPECT_EQ(EncodeFailureActions(86400, {{kActionRestart, 60000}, {kActionNone, 0}}), expected);
    const std::vector<std::uint8_t> none = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(EncodeFailureActions(0, {}), none);
}

TEST(HostScmFailureActions, DecodesWhatItEncodesAndRefusesShortData) {
    const std::vector<FailureAction> actions = {{kActionRestart, 0}, {kActionRestart, 5000}};
    std::uint32_t reset = 0;
    std::vector<FailureAction> decoded;
    ASSERT_TRUE(DecodeFailureActions(EncodeFailureActions(kInfinite, actions), reset, decoded));
    EXPECT_EQ(reset, kInfinite);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[1].delayMs, 5000u);
    std::vector<std::uint8_t> cut = EncodeFailureActions(0, actions);
    // One byte short, the data still announces two actions but no longer holds the second in full,
    // so decoding must refuse it. The three-byte input below does not even fill the head.
    cut.pop_back();
    EXPECT_FALSE(DecodeFailureActions(cut, reset, decoded));
    EXPECT_FALSE(DecodeFailureActions({1, 2, 3}, reset, decoded));
}

TEST(HostScmFailureActions, CountPicksActionsAndResets) {
    // Each delay is different, so the delay alone tells which action was chosen, even between the
    // two restarts.
    const std::vector<FailureAction> actions = {
        {kActionRestart, 1}, {kActionRestart, 2}, {kActionNone, 3}};
    struct Case {
        std::uint32_t reset;
        std::vector<std::uint64_t> failureTimesMs;
        std::vector<std::uint32_t> delays;  // delay of the action chosen at each failure
    };
    // In the last case the period is 60 s. The failure at 1000 follows the one at 0 and takes the
    // second action; the one at 61000 comes 60000 ms after that, so a gap equal to the period
    // already starts over with the first.
    const Case cases[] = {
        {kInfinite, {10, 20, 30, 40}, {1, 2, 3, 3}},   // never reset; the last one repeats
        {0, {10, 20, 30}, {1, 1, 1}},                  // every failure is a first failure
        {60, {0, 1000, 61000, 200000}, {1, 2, 1, 1}},  // quiet for the period: reset
    };
    for (const Case& c : cases) {
        // CountFailure carries its count from call to call in this object, so each case needs a
        // fresh one.
        FailureCount counter;
        for (std::size_t i = 0; i < c.failureTimesMs.size(); ++i) {
            EXPECT_EQ(CountFailure(c.reset, actions, counter, c.failureTimesMs[i]).delayMs,
                      c.delays[i])
                << "reset " << c.reset << " failure " << i;
        }
    }
    FailureCount counter;
    // With no actions configured there is nothing to pick, and the answer must be kActionNone.
    EXPECT_EQ(CountFailure(0, {}, counter, 5).type, kActionNone);
}

TEST(HostScmImageCommand, ProgramCandidates) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> programs;
        std::u16string firstRest;
    };
    // Quotes settle where the program ends, so a quoted line has one candidate. An unquoted line
    // with spaces is ambiguous: the longest reading comes first, then shorter ones cut at a space,
    // and a name without an extension is followed by the same name with ".exe".
    const Case cases[] = {
        {u"\"C:\\Program Files\\Kyt\\svc.exe\" -a b",
         {u"C:\\Program Files\\Kyt\\svc.exe"},
         u" -a b"},
        {u"C:\\Kyt\\svc.exe", {u"C:\\Kyt\\svc.exe"}, u""},
        {u"C:\\Program Files\\svc.exe -x",
         {u"C:\\Program Files\\svc.exe -x", u"C:\\Program Files\\svc.exe", u"C:\\Program",
          u"C:\\Program.exe"},
         u""},
        {u"  C:\\Kyt\\svc  ", {u"C:\\Kyt\\svc", u"C:\\Kyt\\svc.exe"}, u"  "},
    };
    for (const Case& c : cases) {
        std::vector<ProgramCandidate> got = ProgramCandidates(c.line);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(got.size(), c.programs.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].program, c.programs[i]) << i;
        }
        EXPECT_EQ(got[0].rest, c.firstRest);
    }
    // Candidate 0 is the whole line; candidate 1 ends at the space, and its rest keeps that space.
    EXPECT_EQ(ProgramCandidates(u"C:\\a.exe b")[1].rest, u" b");
}

TEST(HostScmImageCommand, SplitArgumentsAsTheCRuntime) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> args;
    };
    // Backslashes are special only before a quote: two and a quote give one backslash and open a
    // quoted part, one and a quote give a plain quote, and elsewhere they stay as written. A
    // doubled quote inside quotes gives one quote. An empty pair of quotes is one empty argument,
    // while empty text has none.
    const Case cases[] = {
        {u"  a  b\tc ", {u"a", u"b", u"c"}},
        {u"\"a b\" c", {u"a b", u"c"}},
        {u"a\\\\\"b c\"", {u"a\\b c"}},
        {u"a\\\"b", {u"a\"b"}},
        {u"a\\b\\\\ c", {u"a\\b\\\\", u"c"}},
        {u"\"x\"\"y\"", {u"x\"y"}},
        {u"\"\"", {u""}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitArguments(c.text), c.args);
    }
}

TEST(HostScmImageCommand, ExpandImagePath) {
    struct Case {
        std::u16string path;
        bool driver;
        std::u16string expected;
    };
    // The same kind of relative path is placed under the Windows folder for a driver but left
    // alone for a service, as the last case shows. An unknown variable stays in the text as
    // written.
    const Case cases[] = {
        {u"%SystemRoot%\\System32\\svc.exe", false, u"C:\\Windows\\System32\\svc.exe"},
        {u"%WINDIR%\\x %unknown%", false, u"C:\\Windows\\x %unknown%"},
        {u"\\SystemRoot\\System32\\drivers\\k.sys", true, u"C:\\Windows\\System32\\drivers\\k.sys"},
        {u"System32\\drivers\\k.sys", true, u"C:\\Windows\\System32\\drivers\\k.sys"},
        {u"\\??\\D:\\k.sys", true, u"D:\\k.sys"},
        {u"C:\\Windows\\System32\\drivers\\k.sys", true, u"C:\\Windows\\System32\\drivers\\k.sys"},
        {u"System32\\svc.exe", false, u"System32\\svc.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandImagePath(c.path, u"C:\\Windows", c.driver), c.expected);
    }
}

TEST(HostScmRecord, FormatsAndParsesEveryField) {
    ServiceRecord record;
    record.generation = 7;
    record.status = ServiceStatus{kWin32OwnProcess, kRunning, 5, 0, 9, 1, 2};
    record.supervisor = {11, 12};
    record.process = {13, 14};
    record.connected = true;
    record.failures = {3, 99};
    // The newline matters because a record is read as lines of text: written raw, it would cut the
    // argument in two.
    record.arguments = {u"KytGdSvc", u"a b\n\u4E2D"};
    record.image = {"/x/y z", {"serve", ""}, u"C:\\K\u4E2D.exe", "/w"};
    ServiceRecord parsed;
    ASSERT_TRUE(ParseRecord(FormatRecord(record), parsed));
    // Comparing texts covers only what FormatRecord writes, so a field it left out would go
    // unnoticed; the checks below therefore look at some parsed fields directly.
    EXPECT_EQ(FormatRecord(parsed), FormatRecord(record));
    EXPECT_EQ(parsed.arguments, record.arguments);
    EXPECT_EQ(parsed.image.arguments, record.image.arguments);
    EXPECT_TRUE(parsed.connected);
    EXPECT_FALSE(ParseRecord("generation x\n", parsed));
    EXPECT_FALSE(ParseRecord("bogus 1\n", parsed));
    EXPECT_FALSE(ParseRecord("arg 4\n", parsed));
}

TEST(HostScmRecord, EffectiveStatusChecksTheRealProcesses) {
    const pid_t child = fork();
    if (child == 0) {
        // Leaves without running exit handlers or flushing output buffers copied from the test
        // process.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // Must come before waitpid: until it is reaped, an ended child keeps its pid and start time,
    // and afterwards the pid may go to another process.
    const ProcessId dead = IdentifyProcess(static_cast<std::uint32_t>(child));
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const ProcessId self = IdentifyProcess(static_cast<std::uint32_t>(getpid()));

    ServiceRecord record;
    record.status = ServiceStatus{kWin32OwnProcess, kRunning, 1, 0, 0, 0, 0};
    record.process = self;
    EXPECT_EQ(EffectiveStatus(record).currentState, kRunning);
    record.process = dead;
    EXPECT_EQ(EffectiveStatus(record).currentState, kStopped);
    EXPECT_EQ(EffectiveStatus(record).win32ExitCode, kErrProcessAborted);
    // A live pid is not enough; the start time must match too, or a stranger with a recycled pid
    // would pass for the service.
    record.process = ProcessId{self.pid, self.startTime + 1};  // the pid, reused
    EXPECT_EQ(EffectiveStatus(record).currentState, kStopped);
    // With no process recorded, a live supervisor is enough to keep the recorded state.
    record.process = {};
    record.supervisor = self;
    EXPECT_EQ(EffectiveStatus(record).currentState, kRunning);
    EXPECT_EQ(ServiceRecord{}.status.win32ExitCode, kErrServiceNeverStarted);
}

}  // namespace
}  // namespace kyt::hostscm
