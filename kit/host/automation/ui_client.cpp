/*
 * Finds the window's record, connects to its socket, sends the words as one request frame and
 * waits for one reply frame. The timeout is applied to the send and to the receive separately, so
 * with 1000 ms the two may take about 2000 ms together.
 */
#include "kit/host/automation/ui_client.h"

#include <optional>

#include "kit/host/automation/ui_registry.h"
#include "kit/host/automation/ui_socket.h"
#include "platform/host/base/unique_fd.h"
#include "platform/host/scm/local_socket.h"

namespace kyt::kit::host {

UiReply CallUiWindow(const std::string& root, uint32_t id, const std::vector<std::string>& words,
                     int timeoutMs, bool* goneAfterSend) {
    if (goneAfterSend != nullptr) {
        *goneAfterSend = false;
    }
    if (!FindUiWindow(root, id)) {
        return UiReply{kUiErrorInvalidWindow, {}};
    }
    kyt::host::UniqueFd fd(hostscm::ConnectLocal(UiSocketPath(root, id)));
    if (fd.get() < 0) {
        return UiReply{kUiErrorInvalidWindow, {}};  // it closed meanwhile
    }
    std::string payload;
    // A failed send leaves goneAfterSend false, since the request was not sent whole.
    if (!SendUiBytes(fd.get(), EncodeUiRequest(words), timeoutMs)) {
        return UiReply{kUiErrorInvalidWindow, {}};
    }
    // A refused frame or a closed connection from a window that still lives is also reported as a
    // time-out.
    if (!ReceiveUiFrame(fd.get(), UiFrameKind::kReply, timeoutMs, payload)) {
        // Gone (the connection closed) or silent; only a live window counts as slow.
        if (FindUiWindow(root, id)) {
            return UiReply{kUiErrorTimeout, {}};
        }
        if (goneAfterSend != nullptr) {
            *goneAfterSend = true;
        }
        return UiReply{kUiErrorInvalidWindow, {}};
    }
    UiReply reply;
    if (!ParseUiReplyPayload(payload, reply)) {
        return UiReply{kUiErrorInvalidWindow, {}};
    }
    return reply;
}

}  // namespace kyt::kit::host
