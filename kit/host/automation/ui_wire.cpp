/*
 * Turns word lists and replies into byte frames and back. The encoders build a payload and put the
 * header before it; on the way in, ParseUiHeader judges the twelve header bytes first and the
 * payload parsers then work on the bytes after them. Numbers are put together byte by byte, so the
 * layout does not depend on the machine's byte order.
 */
#include "kit/host/automation/ui_wire.h"

#include <cstring>

namespace kyt::kit::host {
namespace {

constexpr char kMagic[4] = {'K', 'Y', 'T', 'U'};
constexpr uint16_t kVersion = 1;

void PutU16(std::string& out, uint16_t value) {
    // The low byte goes first: 0x0102 is written as 02 01.
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void PutU32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

uint32_t GetU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t GetU16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

std::string Frame(UiFrameKind kind, const std::string& payload) {
    std::string out(kMagic, sizeof kMagic);
    PutU16(out, kVersion);
    PutU16(out, static_cast<uint16_t>(kind));
    PutU32(out, static_cast<uint32_t>(payload.size()));
    return out + payload;
}

// Reads a u32 at `at`, moving past it; false when fewer than four bytes are left.
bool TakeU32(std::string_view payload, std::size_t& at, uint32_t& value) {
    // This needs at to be no greater than the payload size, or the unsigned subtraction would
    // wrap. The callers keep to it by moving only past bytes they have checked.
    if (payload.size() - at < 4) {
        return false;
    }
    value = GetU32(reinterpret_cast<const unsigned char*>(payload.data() + at));
    at += 4;
    return true;
}

}  // namespace

bool ParseUiHeader(const unsigned char* bytes, std::size_t size, UiHeader& header) {
    if (size < kUiHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        GetU16(bytes + 4) != kVersion) {
        return false;
    }
    // The magic fills bytes 0 to 3, the version 4 and 5, the kind 6 and 7, and the length 8 to 11.
    const uint16_t kind = GetU16(bytes + 6);
    const uint32_t length = GetU32(bytes + 8);
    if (kind == static_cast<uint16_t>(UiFrameKind::kRequest)) {
        header.kind = UiFrameKind::kRequest;
        header.payloadSize = length;
        return length <= kUiMaxRequestPayload;
    }
    if (kind == static_cast<uint16_t>(UiFrameKind::kReply)) {
        header.kind = UiFrameKind::kReply;
        header.payloadSize = length;
        // A reply holds at least its four-byte error code, so a shorter length is refused.
        return length >= 4 && length <= kUiMaxReplyPayload;
    }
    return false;
}

std::string EncodeUiRequest(const std::vector<std::string>& words) {
    return Frame(UiFrameKind::kRequest, EncodeUiWords(words));
}

// The words "ab" and "" give 14 bytes: the count 2, the length 2, the two letters, then the length
// 0. Since lengths are stored, a word may hold any byte, zero included.
std::string EncodeUiWords(const std::vector<std::string>& words) {
    std::string payload;
    PutU32(payload, static_cast<uint32_t>(words.size()));
    for (const std::string& word : words) {
        PutU32(payload, static_cast<uint32_t>(word.size()));
        payload += word;
    }
    return payload;
}

std::string EncodeUiReply(const UiReply& reply) {
    std::string payload;
    PutU32(payload, reply.error);
    payload += reply.body;
    return Frame(UiFrameKind::kReply, payload);
}

bool ParseUiRequestPayload(std::string_view payload, std::vector<std::string>& words) {
    return ParseUiWords(payload, words);
}

bool ParseUiWords(std::string_view payload, std::vector<std::string>& words) {
    std::size_t at = 0;
    uint32_t count = 0;
    // The limit on the count is tested before the loop, so a huge count is refused at once.
    if (!TakeU32(payload, at, count) || count > kUiMaxWords) {
        return false;
    }
    words.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        // Comparing with the bytes left avoids adding at and length, a sum that could overflow
        // where size_t has 32 bits. On failure words keeps what was read so far.
        if (!TakeU32(payload, at, length) || payload.size() - at < length) {
            return false;
        }
        words.emplace_back(payload.substr(at, length));
        at += length;
    }
    // Bytes left over after the last word make the list invalid.
    return at == payload.size();
}

bool ParseUiReplyPayload(std::string_view payload, UiReply& reply) {
    std::size_t at = 0;
    if (!TakeU32(payload, at, reply.error)) {
        return false;
    }
    // A payload of exactly four bytes gives an empty body.
    reply.body.assign(payload.substr(at));
    return true;
}

}  // namespace kyt::kit::host
