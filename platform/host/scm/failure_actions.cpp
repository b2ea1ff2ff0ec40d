/*
 * Converts a reset period and a list of actions to and from a flat byte vector, and picks the
 * action for each failure. Encoder and decoder rely on the same 20-byte header and 8 bytes per
 * action, so a change of layout has to touch both. The failure count works on the decoded list and
 * keeps its state in the caller's counter alone.
 */
#include "platform/host/scm/failure_actions.h"

#include <algorithm>

namespace kyt::hostscm {
namespace {

constexpr std::size_t kHeaderBytes = 20;
constexpr std::uint32_t kArrayOffset = 0x14;

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t WordAt(const std::vector<std::uint8_t>& data, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(data[offset + i]) << (8 * i);
    }
    return value;
}

}  // namespace

std::vector<std::uint8_t> EncodeFailureActions(std::uint32_t resetPeriodSeconds,
                                               const std::vector<FailureAction>& actions) {
    std::vector<std::uint8_t> out;
    PutWord(out, resetPeriodSeconds);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, static_cast<std::uint32_t>(actions.size()));
    PutWord(out, actions.empty() ? 0 : kArrayOffset);
    for (const FailureAction& action : actions) {
        PutWord(out, action.type);
        PutWord(out, action.delayMs);
    }
    return out;
}

bool DecodeFailureActions(const std::vector<std::uint8_t>& data, std::uint32_t& resetPeriodSeconds,
                          std::vector<FailureAction>& actions) {
    if (data.size() < kHeaderBytes) {
        return false;
    }
    const std::uint32_t count = WordAt(data, 12);
    // Dividing the space left, rather than multiplying the count, cannot overflow: 36 bytes leave
    // 16 after the header, so a count of 3 is refused. The outputs are written only after this
    // check.
    if (count > (data.size() - kHeaderBytes) / 8) {
        return false;
    }
    resetPeriodSeconds = WordAt(data, 0);
    actions.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderBytes + 8 * static_cast<std::size_t>(i);
        actions.push_back({WordAt(data, at), WordAt(data, at + 4)});
    }
    return true;
}

FailureAction CountFailure(std::uint32_t resetPeriodSeconds,
                           const std::vector<FailureAction>& actions, FailureCount& counter,
                           std::uint64_t nowMs) {
    const std::uint64_t periodMs = static_cast<std::uint64_t>(resetPeriodSeconds) * 1000;
    // The subtraction is unsigned, so `nowMs` must not lie before the stored time.
    if (counter.count != 0 && resetPeriodSeconds != kInfinite &&
        nowMs - counter.lastFailureMs >= periodMs) {
        counter.count = 0;
    }
    // A count at kInfinite stays there instead of wrapping to 0, which would break the index
    // below.
    if (counter.count != kInfinite) {
        ++counter.count;
    }
    counter.lastFailureMs = nowMs;
    if (actions.empty()) {
        return {};
    }
    // With 3 actions, count 1 gives index 0 and count 7 gives min(7, 3) - 1 = 2.
    const std::size_t index = std::min<std::size_t>(counter.count, actions.size()) - 1;
    return actions[index];
}

}  // namespace kyt::hostscm
