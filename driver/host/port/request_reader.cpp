/*
 * Assembles one request in two stages, a fixed-size header and then the input whose length it
 * gives. The caller alternates NextRoom and Commit until the state leaves kReading, then calls
 * Reset before the next frame.
 */
#include "driver/host/port/request_reader.h"

#include <algorithm>

namespace kyt::hostport {
namespace {

constexpr std::size_t kGrowthStep = 64 * 1024;

}  // namespace

RequestReader::Room RequestReader::NextRoom() {
    if (headerHave_ < headerBytes_.size()) {
        return {headerBytes_.data() + headerHave_, headerBytes_.size() - headerHave_};
    }
    // Grows once the buffer is full, by 64 KiB at most: an input of 100000 bytes gets 65536, then
    // 100000.
    if (input_.size() == inputHave_) {
        input_.resize(std::min<std::size_t>(inputHave_ + kGrowthStep, header_.inputLength));
    }
    return {input_.data() + inputHave_, input_.size() - inputHave_};
}

RequestReader::State RequestReader::Commit(std::size_t received) {
    if (headerHave_ < headerBytes_.size()) {
        headerHave_ += received;
        if (headerHave_ < headerBytes_.size()) {
            return state_;
        }
        if (!DecodeRequestHeader(headerBytes_.data(), header_)) {
            return state_ = State::kMalformed;
        }
    } else {
        inputHave_ += received;
    }
    // Also reached straight after the header, so a request without input is complete at once.
    if (inputHave_ == header_.inputLength) {
        state_ = State::kComplete;
    }
    return state_;
}

void RequestReader::Reset() {
    headerHave_ = 0;
    header_ = {};
    inputHave_ = 0;
    input_.clear();
    state_ = State::kReading;
}

}  // namespace kyt::hostport
