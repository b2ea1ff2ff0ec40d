// The control port's callbacks. Every byte of a message comes from the sending
// process: the header and the payload are read with CopyFromCaller.
#include "driver/core/bytes.h"
#include "driver/core/core.h"

namespace kyt::core {

uint32_t OnConnect(DriverState& state, void* clientPort) {
    state.clientPort = clientPort;
    return wire::kStatusSuccess;
}

void OnDisconnect(DriverState& state) {
    if (state.clientPort != nullptr)
        state.services->CloseClientPort(state.clientPort);
    state.clientPort = nullptr;
}

uint32_t OnMessage(DriverState& state, const void* input, uint32_t inputLength, void* output,
                   uint32_t outputLength, uint32_t* returnedLength) {
    if (returnedLength != nullptr)
        *returnedLength = 0;
    if (input == nullptr || inputLength < wire::kHeaderBytes)
        return wire::kStatusInvalidParameter;
    wire::ControlMessageHeader header{};
    uint32_t status = state.services->CopyFromCaller(&header, input, wire::kHeaderBytes);
    if (status != 0)
        return status;
    int64_t claimed = static_cast<int64_t>(header.headerSize) + header.payloadLength;
    if (claimed != static_cast<int64_t>(inputLength))
        return wire::kStatusSuccess;
    // The payload is read at offset 12 whatever the header size says; a header
    // size below 12 would put its end past the message, so such a message is ignored.
    if (header.payloadLength > 0 &&
        static_cast<int64_t>(wire::kHeaderBytes) + header.payloadLength > claimed) {
        return wire::kStatusSuccess;
    }
    const uint8_t* payload = static_cast<const uint8_t*>(input) + wire::kHeaderBytes;
    switch (header.command) {
        case wire::CMD_LOAD_RULE_SET:
            return StoreRuleSet(state, payload, header.payloadLength);
        case wire::CMD_SET_GUARDED_PREFIX:
            return SetGuardedPrefix(state, payload, header.payloadLength);
        case wire::CMD_FETCH_RECORDS:
            return DrainRecords(state, output, outputLength, returnedLength);
        case wire::CMD_SET_DRIVE_MAP:
            return SetDriveMap(state, payload, header.payloadLength);
        default:
            return wire::kStatusSuccess;
    }
}

}  // namespace kyt::core
