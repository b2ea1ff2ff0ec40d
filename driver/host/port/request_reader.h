// Collects one request frame from a stream that delivers it in pieces. Memory grows with
// the bytes that really arrived, never with the length a peer merely claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/portwire/port_wire.h"

namespace kyt::hostport {

class RequestReader {
  public:
    enum class State { kReading, kComplete, kMalformed };

    struct Room {
        std::uint8_t* data;
        std::size_t size;
    };
    // Where the next bytes go (at least one byte while reading).
    Room NextRoom();
    // `received` bytes were written into the last room.
    State Commit(std::size_t received);

    const RequestHeader& Header() const { return header_; }
    const std::uint8_t* Input() const { return input_.data(); }
    // Ready for the next frame; the input buffer keeps its memory.
    void Reset();

  private:
    RequestFrame headerBytes_{};
    std::size_t headerHave_ = 0;
    RequestHeader header_;
    std::vector<std::uint8_t> input_;
    std::size_t inputHave_ = 0;
    State state_ = State::kReading;
};

}  // namespace kyt::hostport
