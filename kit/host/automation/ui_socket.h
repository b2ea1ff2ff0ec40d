// Whole frames over a connected local socket, each transfer bounded by a deadline, so
// neither a stalled window nor a silent client holds the other side for ever.
#pragma once

#include <string>

#include "kit/host/automation/ui_wire.h"

namespace kyt::kit::host {

// Sends all of `bytes` within `timeoutMs`.
bool SendUiBytes(int fd, const std::string& bytes, int timeoutMs);

// Reads one frame of `kind` (header checked before the payload is read) within
// `timeoutMs`; false on a closed connection, a time-out or a refused header.
bool ReceiveUiFrame(int fd, UiFrameKind kind, int timeoutMs, std::string& payload);

}  // namespace kyt::kit::host
