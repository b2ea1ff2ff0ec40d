// The control port with the client's own buffers: unreadable, short and huge
// ones reach MessageNotify as they are, and every access goes through the
// driver's guarded copy, whose exception handling runs here for both widths.
#include "tools/kernelrun/tests/driver_fixture.h"

namespace kyt::kernelrun::testing {
namespace {

constexpr uint32_t kAccessViolation = 0xC0000005u;
constexpr uint32_t kInvalidParameter = 0xC000000Du;

Reply SendBuffers(EmulatedDriver& d, const ClientBuffer& in, const ClientBuffer& out) {
    Reply reply;
    reply.status = d.Send(in, out, &reply.returned, &reply.bytes);
    return reply;
}

// One refused write queues one record.
void QueueOneRecord(EmulatedDriver& d) {
    LoadRules(d, {Rule("\\Device\\HarddiskVolume2\\web\\", "modify")});
    d.DefineProcess(700, "w.exe", u"\\Device\\HarddiskVolume1\\w.exe");
    ASSERT_TRUE(WriteRefused(d, "\\Device\\HarddiskVolume2\\web\\a.html", 700));
}

TEST_P(EachDriver, AnUnreadableInputBufferEndsTheCallWithTheFault) {
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    EXPECT_EQ(SendBuffers(*d, ClientBuffer::Unmapped(12), ClientBuffer::None()).status,
              kAccessViolation);
    EXPECT_FALSE(d->halted()) << d->haltReason();
    // The driver goes on serving.
    EXPECT_EQ(Send(*d, Message(wire::CMD_FETCH_RECORDS, nullptr, 0), 16).status, 0u);
}

TEST_P(EachDriver, AShortRuleSetBufferIsRefusedAndTheRulesInForceStay) {
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    LoadRules(*d, {Rule("\\Device\\HarddiskVolume2\\web\\", "modify")});
    const auto image = RuleSet({});
    ClientBuffer in =
        ClientBuffer::Data(Message(wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image));
    in.mapped = 4096;  // the rest of the claimed length is not mapped
    EXPECT_EQ(SendBuffers(*d, in, ClientBuffer::None()).status, kAccessViolation);
    d->DefineProcess(700, "w.exe", u"\\Device\\HarddiskVolume1\\w.exe");
    EXPECT_TRUE(WriteRefused(*d, "\\Device\\HarddiskVolume2\\web\\a.html", 700));
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

TEST_P(EachDriver, ADrainIntoAnUnwritableBufferLosesNoRecord) {
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    QueueOneRecord(*d);
    const auto fetch = Message(wire::CMD_FETCH_RECORDS, nullptr, 0);
    EXPECT_EQ(SendBuffers(*d, ClientBuffer::Data(fetch), ClientBuffer::Unmapped(4096)).status,
              kAccessViolation);
    ClientBuffer huge = ClientBuffer::Zeroed(0x7FFFFFFF);
    huge.mapped = 4096;  // a length the client does not own
    EXPECT_EQ(SendBuffers(*d, ClientBuffer::Data(fetch), huge).status, kAccessViolation);
    const Reply reply = Send(*d, fetch, 0x200000);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_GT(reply.returned, 0u) << "the record is still queued";
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

TEST_P(EachDriver, MessagesWithoutAWholeHeaderAreInvalid) {
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    EXPECT_EQ(SendBuffers(*d, ClientBuffer::None(), ClientBuffer::None()).status,
              kInvalidParameter);
    EXPECT_EQ(SendBuffers(*d, ClientBuffer::Data(std::vector<uint8_t>(11, 0)), ClientBuffer::None())
                  .status,
              kInvalidParameter);
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

}  // namespace
}  // namespace kyt::kernelrun::testing
