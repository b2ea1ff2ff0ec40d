// The messages between ControlService and a service's dispatcher, over its control socket.
#pragma once

#include <cstdint>

#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

inline constexpr std::uint32_t kControlMagic = 0x4B534331;  // "KSC1"

struct ControlRequest {
    std::uint32_t magic = kControlMagic;
    std::uint32_t control = 0;
    std::uint64_t generation = 0;  // the run the sender means; another run refuses it
};

struct ControlReply {
    std::uint32_t error = 0;  // 0 once the handler has returned
    ServiceStatus status;     // what the service reports after the handler
};

}  // namespace kyt::hostscm
