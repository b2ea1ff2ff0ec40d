// Frames of the window automation socket (`kythost ui` <-> a window's thread).
// A frame is a 12-byte header — "KYTU", version 1 (u16), kind (u16), payload length (u32),
// little-endian — and the payload. A request's payload is a word list: a count (u32), then
// each word as a length (u32) and its bytes. A reply's payload is a Windows error code (u32)
// and the body (text lines, or the PNG of a shot). Every length is checked before anything
// is read or allocated; a frame that breaks a rule is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::kit::host {

constexpr std::size_t kUiHeaderSize = 12;
constexpr uint32_t kUiMaxRequestPayload = 1u << 20;  // words of a drop or a typed text
constexpr uint32_t kUiMaxReplyPayload = 64u << 20;   // the PNG of a large window
constexpr uint32_t kUiMaxWords = 65536;              // each takes four bytes at least

enum class UiFrameKind : uint16_t { kRequest = 1, kReply = 2 };

struct UiHeader {
    UiFrameKind kind = UiFrameKind::kRequest;
    uint32_t payloadSize = 0;
};

struct UiReply {
    uint32_t error = 0;
    std::string body;
};

// False for a wrong magic, version or kind, or a payload longer than the kind allows.
bool ParseUiHeader(const unsigned char* bytes, std::size_t size, UiHeader& header);

std::string EncodeUiRequest(const std::vector<std::string>& words);
std::string EncodeUiReply(const UiReply& reply);

// The payload alone (after the header); false when the counts and lengths do not use up
// exactly the bytes given.
bool ParseUiRequestPayload(std::string_view payload, std::vector<std::string>& words);
bool ParseUiReplyPayload(std::string_view payload, UiReply& reply);

// A word list as a request carries it; reply bodies with fields (the controls) use it too.
std::string EncodeUiWords(const std::vector<std::string>& words);
bool ParseUiWords(std::string_view bytes, std::vector<std::string>& words);

}  // namespace kyt::kit::host
