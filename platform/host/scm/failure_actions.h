// The "FailureActions" value in Windows' layout and the failure count that picks an action.
//
// Layout (little-endian, as Windows writes it on 32-bit and 64-bit systems): reset period
// in seconds, two zero words where the structure holds the reboot message and command
// pointers (those texts live in the values "RebootMessage" and "FailureCommand"), the count
// of actions, the word 0x14 (the offset of the array; 0 without actions), then each action
// as its type and its delay in milliseconds.
//
// Failure count: the count of failures since the last reset. At a failure, a count that is
// not zero is first reset when at least the reset period has passed since the previous
// failure (never with the period INFINITE; so with the period 0 every failure is a first
// failure); then the count goes up by one and the action taken is the one at that number,
// the last action serving every failure past the end of the list.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

std::vector<std::uint8_t> EncodeFailureActions(std::uint32_t resetPeriodSeconds,
                                               const std::vector<FailureAction>& actions);

// False for data that does not hold a whole header and the actions it counts.
bool DecodeFailureActions(const std::vector<std::uint8_t>& data, std::uint32_t& resetPeriodSeconds,
                          std::vector<FailureAction>& actions);

struct FailureCount {
    std::uint32_t count = 0;
    std::uint64_t lastFailureMs = 0;  // CLOCK_BOOTTIME
};

// Counts one failure at `nowMs` and returns the action to take.
FailureAction CountFailure(std::uint32_t resetPeriodSeconds,
                           const std::vector<FailureAction>& actions, FailureCount& counter,
                           std::uint64_t nowMs);

}  // namespace kyt::hostscm
