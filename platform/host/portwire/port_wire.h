// The host driver's port protocol, version 1. Every frame starts with the magic "KYTP"
// (little-endian 0x5054594B), the version and the frame kind (u16 each); all integers
// are little-endian.
//   greeting  server -> client once per connect: u32 result, an HRESULT (0 accepted,
//             0x80070005 peer not allowed, 0x800704D6 the one client is taken)
//   request   client -> server: u32 input length, u32 output capacity, input bytes
//   reply     server -> client: u32 NTSTATUS, u32 returned length, u32 output touched
//             (0 or 1), then the returned bytes when touched
// A frame that breaks any of these rules ends the connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kyt::hostport {

inline constexpr std::uint32_t kWireMagic = 0x5054594Bu;
inline constexpr std::uint16_t kWireVersion = 1;
// Far above the largest message of the product (a 607,764-byte rule set, a 2 MiB fetch).
inline constexpr std::uint32_t kMaxInputLength = 16u << 20;
inline constexpr std::uint32_t kMaxOutputLength = 16u << 20;

inline constexpr std::uint32_t kGreetAccepted = 0;
inline constexpr std::uint32_t kGreetAccessDenied = 0x80070005u;
inline constexpr std::uint32_t kGreetConnectionLimit = 0x800704D6u;

inline constexpr std::size_t kGreetingSize = 12;
inline constexpr std::size_t kRequestHeaderSize = 16;
inline constexpr std::size_t kReplyHeaderSize = 20;

using GreetingFrame = std::array<std::uint8_t, kGreetingSize>;
using RequestFrame = std::array<std::uint8_t, kRequestHeaderSize>;
using ReplyFrame = std::array<std::uint8_t, kReplyHeaderSize>;

struct RequestHeader {
    std::uint32_t inputLength = 0;
    std::uint32_t outputCapacity = 0;
};

struct ReplyHeader {
    std::uint32_t status = 0;
    std::uint32_t returnedLength = 0;
    bool outputTouched = false;
};

GreetingFrame EncodeGreeting(std::uint32_t result);
bool DecodeGreeting(const std::uint8_t* frame, std::uint32_t& result);

RequestFrame EncodeRequestHeader(const RequestHeader& header);
// False for a wrong prefix or a length above its maximum.
bool DecodeRequestHeader(const std::uint8_t* frame, RequestHeader& header);

ReplyFrame EncodeReplyHeader(const ReplyHeader& header);
// False for a wrong prefix, a touched flag other than 0/1, or a returned length above
// the capacity the client offered.
bool DecodeReplyHeader(const std::uint8_t* frame, std::uint32_t outputCapacity,
                       ReplyHeader& header);

// The returned bytes that follow a reply header.
inline std::uint32_t ReplyPayloadLength(const ReplyHeader& header) {
    return header.outputTouched ? header.returnedLength : 0;
}

// FilterSendMessage's result for the driver's NTSTATUS: S_OK for a success status,
// else HRESULT_FROM_NT.
inline std::uint32_t HResultOfStatus(std::uint32_t status) {
    return (status & 0x80000000u) == 0 ? 0 : status | 0x10000000u;
}

}  // namespace kyt::hostport
