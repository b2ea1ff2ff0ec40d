#include "tools/scenario/scenario_port.h"

#include <cstring>

namespace kyt::tool::scenario {

std::vector<uint8_t> BuildMessage(int32_t command, const void* payload, size_t length) {
    wire::ControlMessageHeader header{command, static_cast<int32_t>(wire::kHeaderBytes),
                                      static_cast<int32_t>(length)};
    std::vector<uint8_t> message(wire::kHeaderBytes + length);
    std::memcpy(message.data(), &header, sizeof header);
    if (length > 0)
        std::memcpy(message.data() + wire::kHeaderBytes, payload, length);
    return message;
}

bool SendMessage(Session& session, const std::vector<uint8_t>& input, uint32_t outputLength,
                 PortReply& reply, std::string& error) {
    if (input.size() > UINT32_MAX) {
        error = "message longer than 4 GiB";
        return false;
    }
    reply.output.assign(outputLength, 0);
    reply.returned = 0;
    if (!session.machine.Message(input, outputLength, reply)) {
        session.halted = true;
        return false;
    }
    if (reply.returned > outputLength) {
        error = "core returned " + std::to_string(reply.returned) + " bytes for a buffer of " +
                std::to_string(outputLength);
        return false;
    }
    return true;
}

bool ReadOutputLength(const LineArgs& args, uint32_t& length, std::string& error) {
    uint64_t value = kDefaultOutputBytes;
    if (args.Has("out") && !ReadDecimal(args, "out", kMaxOutputBytes, value, error))
        return false;
    length = static_cast<uint32_t>(value);
    return true;
}

}  // namespace kyt::tool::scenario
