// The caller's side of the automation socket: one request to one window, one reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/host/automation/ui_wire.h"

namespace kyt::kit::host {

constexpr uint32_t kUiErrorInvalidWindow = 1400;   // ERROR_INVALID_WINDOW_HANDLE
constexpr uint32_t kUiErrorNotFound = 1168;        // ERROR_NOT_FOUND: no such control
constexpr uint32_t kUiErrorTimeout = 1460;         // ERROR_TIMEOUT: the window did not answer
constexpr uint32_t kUiErrorAccessDenied = 5;       // a read-only edit refuses typing
constexpr uint32_t kUiErrorInvalidParameter = 87;  // a request the window does not know

// Sends `words` to window `id` of the machine at `root` and waits up to `timeoutMs` for its
// answer. The reply's error is 1400 when no live window has the id (or it closed before
// answering) and 1460 when it did not answer in time; otherwise the window's own.
// `goneAfterSend` (if given) tells that the request was delivered and the window's process
// ended before its answer arrived (what a close may do).
UiReply CallUiWindow(const std::string& root, uint32_t id, const std::vector<std::string>& words,
                     int timeoutMs, bool* goneAfterSend = nullptr);

}  // namespace kyt::kit::host
