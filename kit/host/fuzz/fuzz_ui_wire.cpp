// The automation socket as a window reads it: any bytes from a peer, over a real socket
// pair, through the frame reader and the word parser; and any text as a window record.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/host/automation/ui_registry.h"
#include "kit/host/automation/ui_socket.h"
#include "kit/host/automation/ui_wire.h"

namespace {

using namespace kyt::kit::host;

void ReadRequest(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) {
        return;  // larger inputs would fill the socket buffer before anyone reads it
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return;
    }
    if (write(pair[1], data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    shutdown(pair[1], SHUT_WR);
    std::string payload;
    if (ReceiveUiFrame(pair[0], UiFrameKind::kRequest, 1000, payload)) {
        if (payload.size() > kUiMaxRequestPayload) {
            std::abort();
        }
        std::vector<std::string> words;
        if (ParseUiRequestPayload(payload, words)) {
            // What parses is what the same words encode to.
            if (EncodeUiRequest(words).substr(kUiHeaderSize) != payload) {
                std::abort();
            }
        }
    }
    close(pair[0]);
    close(pair[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadRequest(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    UiWindowRecord record;
    if (ParseUiRecord(text, 1, record) && FormatUiRecord(record).empty()) {
        std::abort();
    }
    UiReply reply;
    ParseUiReplyPayload(text, reply);
    return 0;
}
