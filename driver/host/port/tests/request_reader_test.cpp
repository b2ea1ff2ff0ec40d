/*
 * Checks how a request frame is rebuilt from bytes that arrive in arbitrary pieces, and how
 * replies and status values are coded for the client. The reader tests build a frame, then
 * repeatedly ask the reader for room, copy a piece into it and commit the count, until the state
 * leaves kReading. A finished reader has to be reset before it takes another frame. The wire tests
 * need no reader: they encode a header, sometimes spoil a byte, and decode it again.
 */
#include "driver/host/port/request_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kyt::hostport {
namespace {

using State = RequestReader::State;

// The input length in the header and the bytes that follow are set apart, so a test can announce
// more than it sends. Input byte i is i * 7 modulo 256, which makes misplaced bytes show up in a
// comparison.
std::vector<std::uint8_t> Frame(RequestHeader header, std::size_t inputBytes) {
    const RequestFrame prefix = EncodeRequestHeader(header);
    std::vector<std::uint8_t> frame(prefix.begin(), prefix.end());
    for (std::size_t i = 0; i < inputBytes; ++i) {
        frame.push_back(static_cast<std::uint8_t>(i * 7));
    }
    return frame;
}

// Feeds `bytes` in pieces of at most `piece`; the state after the last byte taken.
State Feed(RequestReader& reader, const std::vector<std::uint8_t>& bytes, std::size_t piece,
           std::size_t& used) {
    State state = State::kReading;
    used = 0;
    while (used < bytes.size() && state == State::kReading) {
        const RequestReader::Room room = reader.NextRoom();
        // The room offered may be smaller than the piece, so it bounds the copy too. Room is asked
        // for afresh after each Commit, as the earlier pointer may no longer be the place to
        // write.
        const std::size_t n = std::min({room.size, piece, bytes.size() - used});
        std::memcpy(room.data, bytes.data() + used, n);
        used += n;
        state = reader.Commit(n);
    }
    return state;
}

TEST(HostPortRequestReader, CollectsAFrameHoweverItArrives) {
    const std::size_t inputSize = 200000;  // several growth steps
    const std::vector<std::uint8_t> frame = Frame({inputSize, 4096}, inputSize);
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{70000}, frame.size()}) {
        RequestReader reader;
        std::size_t used = 0;
        if (piece == 1) {
            // Byte by byte over the header; the input in one go after it.
            ASSERT_EQ(Feed(reader, {frame.begin(), frame.begin() + 16}, 1, used), State::kReading);
            // The reader carries the header over from the first Feed call, while `used` starts
            // again at zero.
            ASSERT_EQ(Feed(reader, {frame.begin() + 16, frame.end()}, frame.size(), used),
                      State::kComplete);
        } else {
            ASSERT_EQ(Feed(reader, frame, piece, used), State::kComplete) << piece;
            EXPECT_EQ(used, frame.size());
        }
        EXPECT_EQ(reader.Header().inputLength, inputSize);
        EXPECT_EQ(reader.Header().outputCapacity, 4096u);
        EXPECT_EQ(std::memcmp(reader.Input(), frame.data() + 16, inputSize), 0);
    }
}

TEST(HostPortRequestReader, EmptyInputCompletesWithTheHeaderAndResetTakesTheNext) {
    RequestReader reader;
    std::size_t used = 0;
    // With an input length of 0 the 16th header byte completes the frame; waiting for input would
    // hang a client that sends none.
    EXPECT_EQ(Feed(reader, Frame({0, 0}, 0), 16, used), State::kComplete);
    reader.Reset();
    EXPECT_EQ(Feed(reader, Frame({3, 9}, 3), 2, used), State::kComplete);
    EXPECT_EQ(reader.Header().outputCapacity, 9u);
    // The third input byte is 2 * 7 = 14, so the input starts afresh after Reset.
    EXPECT_EQ(reader.Input()[2], 14);
}

TEST(HostPortRequestReader, RefusesABadHeaderBeforeAnyInputIsKept) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    const Case cases[] = {{"magic", 0, 0x4A},        {"version", 4, 2},
                          {"kind greeting", 6, 1},   {"kind reply", 6, 3},
                          {"input > 16 MiB", 11, 2}, {"output > 16 MiB", 15, 2}};
    for (const Case& c : cases) {
        // Both lengths start at exactly 16 MiB, so raising one byte of either goes over the limit.
        // No input follows the 16 header bytes, so the refusal must come from the header alone.
        std::vector<std::uint8_t> frame = Frame({16u << 20, 16u << 20}, 0);
        frame[c.offset] = c.value;
        RequestReader reader;
        std::size_t used = 0;
        EXPECT_EQ(Feed(reader, frame, 3, used), State::kMalformed) << c.what;
    }
    // The limits themselves are allowed; memory follows the bytes that came.
    RequestReader reader;
    std::size_t used = 0;
    // Of the 16 MiB announced 10 bytes have come, so the frame is still open, and the next room
    // stays within 64 KiB instead of covering the whole announced length.
    EXPECT_EQ(Feed(reader, Frame({16u << 20, 16u << 20}, 10), 16, used), State::kReading);
    EXPECT_LE(reader.NextRoom().size, 64u * 1024);
}

TEST(HostPortWire, ReplyHeaderChecksWhatTheClientMustTrust) {
    ReplyHeader decoded;
    const ReplyFrame ok = EncodeReplyHeader({0xC000000Du, 12, true});
    // The second argument is the size of the client's output buffer: a reply of 12 bytes fits 12
    // and is refused for 11.
    ASSERT_TRUE(DecodeReplyHeader(ok.data(), 12, decoded));
    EXPECT_EQ(decoded.status, 0xC000000Du);
    EXPECT_EQ(ReplyPayloadLength(decoded), 12u);
    EXPECT_FALSE(DecodeReplyHeader(ok.data(), 11, decoded)) << "more than the buffer offered";
    ReplyFrame touched2 = ok;
    touched2[16] = 2;
    EXPECT_FALSE(DecodeReplyHeader(touched2.data(), 12, decoded));
    const ReplyFrame untouched = EncodeReplyHeader({0, 5, false});
    ASSERT_TRUE(DecodeReplyHeader(untouched.data(), 5, decoded));
    // The header says 5 bytes, but the output was not touched, so no payload follows it and a
    // client must not wait for one.
    EXPECT_EQ(ReplyPayloadLength(decoded), 0u);
    std::uint32_t result = 1;
    EXPECT_FALSE(DecodeGreeting(ok.data(), result)) << "a reply is no greeting";
}

TEST(HostPortWire, StatusBecomesFilterSendMessagesResult) {
    // A status with its top bit clear becomes 0, so different successes look alike. With the top
    // bit set, 0x10000000 is added: 0xC000000D gives 0xD000000D.
    const std::uint32_t cases[][2] = {{0, 0},
                                      {0x00000103u, 0},  // STATUS_PENDING, a success
                                      {0x40000000u, 0},  // informational
                                      {0x80000005u, 0x90000005u},
                                      {0xC000000Du, 0xD000000Du},
                                      {0xC0000022u, 0xD0000022u}};
    for (const auto& c : cases) {
        EXPECT_EQ(HResultOfStatus(c[0]), c[1]) << std::hex << c[0];
    }
}

}  // namespace
}  // namespace kyt::hostport
