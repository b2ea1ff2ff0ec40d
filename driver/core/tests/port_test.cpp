/*
 * Feeds raw byte messages to OnMessage and checks both the returned status and the state left
 * behind. A message is a 12-byte header followed by a payload, and its command number picks the
 * action: 0 stores a rule set, 1 sets the guarded prefix, 2 fetches records and 3 sets the drive
 * map. A malformed message is often answered with success, so the tests must look at the state to
 * see whether it was obeyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

// The header fields are written as given and never checked against the real payload, so a test can
// make them disagree. The payload itself goes to offset 12 whatever headerSize says.
std::vector<uint8_t> Message(int32_t command, int32_t headerSize, int32_t payloadLength,
                             const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> m(12 + payload.size());
    int32_t header[3] = {command, headerSize, payloadLength};
    std::memcpy(m.data(), header, 12);
    if (!payload.empty())
        std::memcpy(m.data() + 12, payload.data(), payload.size());
    return m;
}

class PortTest : public CoreTest {
  protected:
    uint32_t Send(const std::vector<uint8_t>& m, std::vector<char>* out = nullptr,
                  uint32_t* returned = nullptr) {
        uint32_t ignored = 0;
        return OnMessage(state, m.data(), static_cast<uint32_t>(m.size()),
                         out != nullptr ? out->data() : nullptr,
                         out != nullptr ? static_cast<uint32_t>(out->size()) : 0,
                         returned != nullptr ? returned : &ignored);
    }
    std::string PrefixText() {
        return std::string(state.guardedPrefix.buffer == nullptr ? "" : state.guardedPrefix.buffer,
                           state.guardedPrefix.length);
    }
};

TEST_F(PortTest, HeaderChecks) {
    std::vector<uint8_t> shortMessage(11, 0);
    EXPECT_EQ(Send(shortMessage), wire::kStatusInvalidParameter);
    EXPECT_EQ(OnMessage(state, nullptr, 12, nullptr, 0, nullptr), wire::kStatusInvalidParameter);
    EXPECT_EQ(Send(Message(2, 12, 0, {})), wire::kStatusSuccess);

    // Claims 4 bytes of payload, carries 8: ignored.
    EXPECT_EQ(Send(Message(1, 12, 4, {'\\', 'a', 'b', '\\', 0, 0, 0, 0})), wire::kStatusSuccess);
    // Success is returned for ignored messages too; only the unchanged prefix shows that 12 + 4
    // was compared with the 20 bytes sent.
    EXPECT_EQ(PrefixText(), "");
    // Header size 16, payload 4, total 20: accepted, payload read at offset 12.
    EXPECT_EQ(Send(Message(1, 16, 4, {'\\', 'a', 'b', '\\', 'x', 'y', 'z', 'w'})),
              wire::kStatusSuccess);
    EXPECT_EQ(PrefixText(), "\\ab\\");
    // Header size 0 would put the payload's end 12 bytes past the message: ignored.
    EXPECT_EQ(Send(Message(1, 0, 16, {'\\', 'q', '\\', 0})), wire::kStatusSuccess);
    EXPECT_EQ(PrefixText(), "\\ab\\");
    // Lengths whose sum wraps a 32-bit int never match the message length.
    EXPECT_EQ(Send(Message(1, 0x7FFFFFFF, 0x7FFFFFFF, {'a', 'b'})), wire::kStatusSuccess);
    // 14 + (-2) gives 12, not the 14 bytes sent, although the header size alone would match.
    EXPECT_EQ(Send(Message(1, 14, -2, {'a', 'b'})), wire::kStatusSuccess);
    EXPECT_EQ(PrefixText(), "\\ab\\");
    EXPECT_EQ(Send(Message(9, 12, 0, {})), wire::kStatusSuccess);
}

TEST_F(PortTest, FaultReadingTheHeaderIsReturned) {
    std::vector<uint8_t> m = Message(2, 12, 0, {});
    fake.faultBegin = m.data() + 4;
    fake.faultEnd = m.data() + 5;
    EXPECT_EQ(Send(m), kStatusAccessViolation);
}

TEST_F(PortTest, RuleSetSizes) {
    ImageBuilder image;
    image.Rule({"\\Device\\HarddiskVolume2\\web\\", "M", "", {}});
    std::vector<uint8_t> payload = image.bytes;
    payload.pop_back();
    // The header agrees with the shortened payload, so the length check passes and it is the rule
    // set's exact size, 607752 bytes, that decides. One byte less or more leaves nothing pending.
    EXPECT_EQ(Send(Message(0, 12, 607751, payload)), wire::kStatusSuccess);
    EXPECT_EQ(LoadFlag(state.rulesPending), 0);
    payload = image.bytes;
    payload.push_back(0);
    EXPECT_EQ(Send(Message(0, 12, 607753, payload)), wire::kStatusSuccess);
    EXPECT_EQ(LoadFlag(state.rulesPending), 0);
    EXPECT_EQ(Send(Message(0, 12, 607752, image.bytes)), wire::kStatusSuccess);
    EXPECT_EQ(LoadFlag(state.rulesPending), 1);
    EXPECT_EQ(state.ruleTable.count, 0);  // not before the next file operation
}

TEST_F(PortTest, PayloadFaultIsReturnedAndLeavesTablesWhole) {
    Prefix("\\old\\");
    std::vector<uint8_t> m = Message(1, 12, 5, {'\\', 'n', 'e', 'w', '\\'});
    // Offset 14 is the third payload byte, so the copy fails partway. The old prefix must survive,
    // and tablesUpdating must be back at 0, because launches are let through unexamined while it
    // is set.
    fake.faultBegin = m.data() + 14;
    fake.faultEnd = m.data() + 15;
    EXPECT_EQ(Send(m), kStatusAccessViolation);
    EXPECT_EQ(PrefixText(), "\\old\\");
    EXPECT_EQ(LoadFlag(state.tablesUpdating), 0);
}

TEST_F(PortTest, DriveMapPayload) {
    // Entries start 68 bytes apart, so 150 bytes hold two of them and the 14 bytes left over do
    // not count as a third.
    std::vector<uint8_t> payload(150, 0);
    std::memcpy(payload.data(), "C:", 2);
    std::memcpy(payload.data() + 68, "D:", 2);
    EXPECT_EQ(Send(Message(3, 12, 150, payload)), wire::kStatusSuccess);
    EXPECT_EQ(state.driveMap.count, 2);
    EXPECT_EQ(Send(Message(3, 12, 0, {})), wire::kStatusSuccess);
    EXPECT_EQ(state.driveMap.count, 2);
}

TEST_F(PortTest, FetchRecords) {
    ImageBuilder image;
    Load(image);
    fake.SetImage(1234, "\\x.exe");
    AppendRecord(state, 0, kKindRead, T("\\p\\"), T("a.exe"), 1234);
    uint32_t total = static_cast<uint32_t>(LoadCount(state.queue.total));
    std::vector<char> out(total - 1);
    // Starts nonzero to prove that a buffer one byte too small resets it to 0. The records stay
    // queued for the second fetch.
    uint32_t returned = 5;
    EXPECT_EQ(Send(Message(2, 12, 0, {}), &out, &returned), wire::kStatusSuccess);
    EXPECT_EQ(returned, 0u);
    out.assign(total, 'z');
    EXPECT_EQ(Send(Message(2, 12, 0, {}), &out, &returned), wire::kStatusSuccess);
    EXPECT_EQ(returned, total);
    EXPECT_EQ(std::string(out.data(), 4), "\xC0\xB9\xBD\xD8");
}

TEST_F(PortTest, ConnectAndDisconnect) {
    int port = 0;
    EXPECT_EQ(OnConnect(state, &port), wire::kStatusSuccess);
    OnDisconnect(state);
    ASSERT_EQ(fake.closedPorts.size(), 1u);
    EXPECT_EQ(fake.closedPorts[0], &port);
    EXPECT_EQ(state.clientPort, nullptr);
    OnDisconnect(state);
    EXPECT_EQ(fake.closedPorts.size(), 1u);
}

}  // namespace
}  // namespace kyt::core::test
