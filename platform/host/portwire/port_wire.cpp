/*
 * Packs and unpacks the fixed-size frame headers of the port protocol; moving the bytes is left to
 * the caller. An encoder zero-fills its frame, writes the 8-byte prefix and puts its fields from
 * offset 8 on, and the matching decoder checks that prefix before reading them. Decoders take a
 * bare pointer, so the caller must already hold a whole header of the right size.
 */
#include "platform/host/portwire/port_wire.h"

namespace kyt::hostport {
namespace {

enum FrameKind : std::uint16_t { kGreeting = 1, kRequest = 2, kReply = 3 };

// Shifting makes the byte order independent of the host, and `at` needs no alignment: 0x80070005
// is stored as 05 00 07 80.
void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t Get32(const std::uint8_t* at) {
    // Each byte is widened before its shift, since a byte promotes to int and 0x80 << 24 does not
    // fit one.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint16_t Get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

void PutPrefix(std::uint8_t* frame, FrameKind kind) {
    Put32(frame, kWireMagic);
    Put16(frame + 4, kWireVersion);
    Put16(frame + 6, kind);
}

bool HasPrefix(const std::uint8_t* frame, FrameKind kind) {
    return Get32(frame) == kWireMagic && Get16(frame + 4) == kWireVersion &&
           Get16(frame + 6) == kind;
}

}  // namespace

GreetingFrame EncodeGreeting(std::uint32_t result) {
    GreetingFrame frame{};
    PutPrefix(frame.data(), kGreeting);
    Put32(frame.data() + 8, result);
    return frame;
}

bool DecodeGreeting(const std::uint8_t* frame, std::uint32_t& result) {
    if (!HasPrefix(frame, kGreeting)) {
        return false;
    }
    result = Get32(frame + 8);
    return true;
}

RequestFrame EncodeRequestHeader(const RequestHeader& header) {
    RequestFrame frame{};
    PutPrefix(frame.data(), kRequest);
    Put32(frame.data() + 8, header.inputLength);
    Put32(frame.data() + 12, header.outputCapacity);
    return frame;
}

bool DecodeRequestHeader(const std::uint8_t* frame, RequestHeader& header) {
    if (!HasPrefix(frame, kRequest)) {
        return false;
    }
    // The fields are filled in before the limits are tested, so after a false return they may hold
    // oversized lengths and must not be used.
    header.inputLength = Get32(frame + 8);
    header.outputCapacity = Get32(frame + 12);
    return header.inputLength <= kMaxInputLength && header.outputCapacity <= kMaxOutputLength;
}

ReplyFrame EncodeReplyHeader(const ReplyHeader& header) {
    ReplyFrame frame{};
    PutPrefix(frame.data(), kReply);
    Put32(frame.data() + 8, header.status);
    Put32(frame.data() + 12, header.returnedLength);
    Put32(frame.data() + 16, header.outputTouched ? 1 : 0);
    return frame;
}

// `outputCapacity` must be the one sent in the request this reply answers. The returned length is
// held to it even when the output is untouched.
bool DecodeReplyHeader(const std::uint8_t* frame, std::uint32_t outputCapacity,
                       ReplyHeader& header) {
    if (!HasPrefix(frame, kReply)) {
        return false;
    }
    const std::uint32_t touched = Get32(frame + 16);
    header.status = Get32(frame + 8);
    header.returnedLength = Get32(frame + 12);
    header.outputTouched = touched == 1;
    return touched <= 1 && header.returnedLength <= outputCapacity;
}

}  // namespace kyt::hostport
