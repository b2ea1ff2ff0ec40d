// The host driver's port framing from both ends: the server's reader of request frames,
// fed the bytes in pieces the input chooses, and the seam client's reading of replies,
// served the bytes over a real socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/host/port/request_reader.h"
#include "platform/host/seam/port_client.h"

namespace {

using kyt::hostport::RequestReader;

void ReadRequests(const std::uint8_t* data, std::size_t size) {
    RequestReader reader;
    std::size_t used = 0;
    std::size_t piece = size == 0 ? 1 : data[0] % 17 + 1;
    while (used < size) {
        const RequestReader::Room room = reader.NextRoom();
        if (room.size == 0 || room.size > kyt::hostport::kMaxInputLength) {
            std::abort();
        }
        const std::size_t n = std::min({room.size, piece, size - used});
        std::memcpy(room.data, data + used, n);
        used += n;
        piece = data[used - 1] % 31 + 1;
        const RequestReader::State state = reader.Commit(n);
        if (state == RequestReader::State::kMalformed) {
            return;
        }
        if (state == RequestReader::State::kComplete) {
            if (reader.Header().inputLength > kyt::hostport::kMaxInputLength ||
                reader.Header().outputCapacity > kyt::hostport::kMaxOutputLength) {
                std::abort();
            }
            reader.Reset();
        }
    }
}

// The input after two bytes of output capacity is what the "driver" answers.
void ReadReplies(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 65536) {
        return;  // larger inputs would fill the socket buffer before anyone reads it
    }
    const std::uint32_t capacity = static_cast<std::uint32_t>(data[0] | data[1] << 8);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return;
    }
    if (write(pair[1], data + 2, size - 2) != static_cast<ssize_t>(size - 2)) {
        std::abort();
    }
    shutdown(pair[1], SHUT_WR);
    {
        kyt::os::host::PortConnection connection(pair[0]);
        std::vector<std::uint8_t> output(capacity + 1, 0xEE);
        for (int i = 0; i < 64; ++i) {
            std::uint32_t returned = 0;
            const kyt::os::HResult result =
                connection.Exchange("x", 1, output.data(), capacity, returned);
            if (returned > capacity || output[capacity] != 0xEE) {
                std::abort();  // wrote past what was offered
            }
            if (result == kyt::os::host::kEBrokenPipe) {
                break;
            }
        }
    }
    close(pair[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadRequests(data, size);
    ReadReplies(data, size);
    return 0;
}
