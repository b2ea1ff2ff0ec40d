// Sends control-port messages to the session's machine as the service would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenario/scenario_args.h"
#include "tools/scenario/scenario_session.h"

namespace kyt::tool::scenario {

// Output buffers above this are refused: larger ones behave like 2 MiB, the
// queue's capacity, and a typo must not allocate gigabytes.
inline constexpr uint64_t kMaxOutputBytes = 16u * 1024 * 1024;
inline constexpr uint64_t kDefaultOutputBytes = 0x200000;

// Header (command, 12, payload length) followed by the payload.
std::vector<uint8_t> BuildMessage(int32_t command, const void* payload, size_t length);

// OnMessage with these input bytes (none: no input buffer) and an output buffer
// of outputLength bytes (0: no output buffer). Fails when the message does not
// fit a 32-bit length, the core claims more bytes than the buffer holds, or the
// machine broke (session.halted).
bool SendMessage(Session& session, const std::vector<uint8_t>& input, uint32_t outputLength,
                 PortReply& reply, std::string& error);

// Reads out=N (default 2097152) into length.
bool ReadOutputLength(const LineArgs& args, uint32_t& length, std::string& error);

}  // namespace kyt::tool::scenario
