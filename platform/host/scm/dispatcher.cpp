/*
 * Runs one service inside its own process: RunDispatcher claims the launch context, opens the
 * control socket, starts ServiceMain on a detached thread and then answers controls on the calling
 * thread until a stopped status is reported. ServiceMain and the control loop meet in one
 * DispatcherState, guarded by its mutex: RegisterControlHandler stores the handler there, and
 * ReportServiceStatus saves the latest status and wakes the loop when the service stops. The
 * service's record is changed under a RecordLock and after its generation matches this launch, so
 * a leftover process cannot overwrite a newer run.
 */
#include "platform/host/scm/dispatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/host/registry/upcase.h"
#include "platform/host/scm/control_wire.h"
#include "platform/host/scm/launch_context.h"
#include "platform/host/scm/local_socket.h"
#include "platform/host/scm/service_record.h"

namespace kyt::hostscm {
namespace {

constexpr StatusHandle kHandle = 1;
constexpr int kRequestTimeoutMs = 5000;

struct DispatcherState {
    std::mutex mutex;
    bool active = false;
    bool stopped = false;
    LaunchContext context;
    ControlHandlerFunction handler;
    ServiceStatus last;
    // Borrowed: RunDispatcher creates and closes it.
    int wakeFd = -1;
};

// Never destroyed: a ServiceMain thread may still report while the program exits.
DispatcherState& State() {
    static auto* state = new DispatcherState;
    return *state;
}

const DispatchEntry* FindEntry(const std::vector<DispatchEntry>& table, std::u16string_view name) {
    for (const DispatchEntry& entry : table) {
        if (hostreg::NamesEqual(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

bool MarkConnected(const LaunchContext& context) {
    RecordLock lock(context.root, context.name);
    ServiceRecord record = ReadRecord(context.root, context.name);
    if (!lock.held() || record.generation != context.generation) {
        return false;
    }
    record.connected = true;
    return WriteRecord(context.root, context.name, record);
}

std::vector<std::u16string> MainArguments(const LaunchContext& context) {
    std::vector<std::u16string> arguments{context.name};
    const ServiceRecord record = ReadRecord(context.root, context.name);
    arguments.insert(arguments.end(), record.arguments.begin(), record.arguments.end());
    return arguments;
}

// The handler is copied and called without the mutex, because it may call ReportServiceStatus,
// which locks the same non-recursive mutex. `last` is read after the call, so the reply shows what
// the handler reported.
ControlReply Deliver(std::uint32_t control) {
    DispatcherState& state = State();
    ControlHandlerFunction handler;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        handler = state.handler;
    }
    ControlReply reply;
    if (!handler) {
        reply.error = kErrServiceCannotAcceptCtrl;
    } else {
        handler(control);
    }
    std::lock_guard<std::mutex> guard(state.mutex);
    reply.status = state.last;
    return reply;
}

void Serve(int client, std::uint64_t generation) {
    ControlRequest request;
    // A peer that is not allowed, an incomplete request or a wrong magic gets no reply, just a
    // closed socket. The timeout keeps a silent client from blocking the loop for good.
    if (!PeerAllowed(client) || !ReceiveAll(client, &request, sizeof request, kRequestTimeoutMs) ||
        request.magic != kControlMagic) {
        return;
    }
    ControlReply reply;
    // A request meant for run 3 that reaches run 4 is refused here without calling the handler.
    if (request.generation != generation) {
        reply.error = kErrServiceNotActive;
    } else {
        reply = Deliver(request.control);
    }
    SendAll(client, &reply, sizeof reply, kRequestTimeoutMs);
}

bool Stopped() {
    DispatcherState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    return state.stopped;
}

// Clients are served one after another, so handler calls do not overlap. `stopped` is tested again
// after a client is done, so a handler that reports the stop still has its reply sent before the
// loop ends.
void ControlLoop(int listener, int wakeFd, std::uint64_t generation) {
    while (!Stopped()) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // The wait has no time limit; the event on wakeFd ends it when ServiceMain reports the
        // stop and no client connects.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Serve(client, generation);
                close(client);
            }
        }
    }
}

// Takes the dispatcher slot of this process; false when one is taken already.
bool Activate(const LaunchContext& context, int wakeFd) {
    DispatcherState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.active) {
        return false;
    }
    state.active = true;
    state.stopped = false;
    state.context = context;
    state.wakeFd = wakeFd;
    state.last = ServiceStatus{kWin32OwnProcess, kStartPending, 0, 0, 0, 0, 0};
    return true;
}

void Deactivate() {
    DispatcherState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.active = false;
    state.handler = nullptr;
}

}  // namespace

WinError RunDispatcher(const std::vector<DispatchEntry>& table) {
    LaunchContext context;
    if (!ClaimLaunchContext(context)) {
        return kErrFailedServiceControllerConnect;
    }
    const DispatchEntry* entry = FindEntry(table, context.name);
    if (entry == nullptr || !entry->main) {
        return kErrFailedServiceControllerConnect;
    }
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || !Activate(context, wakeFd)) {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
        return wakeFd < 0 ? kErrFailedServiceControllerConnect : kErrServiceAlreadyRunning;
    }
    const std::string socketPath =
        ControlSocketPath(context.root, context.name, context.generation);
    const int listener = ListenLocal(socketPath);
    // Listening comes before the connected mark, since ControlService connects once it sees the
    // mark.
    if (listener < 0 || !MarkConnected(context)) {
        if (listener >= 0) {
            close(listener);
        }
        Deactivate();
        close(wakeFd);
        return kErrFailedServiceControllerConnect;
    }
    // The thread gets its own copies of the function and its arguments. Being detached, it may
    // still run after the stop is reported; RunDispatcher does not wait for it.
    std::thread(entry->main, MainArguments(context)).detach();
    ControlLoop(listener, wakeFd, context.generation);
    close(listener);
    unlink(socketPath.c_str());
    // Deactivate comes before the close: ReportServiceStatus checks `active` under the mutex
    // before it writes to wakeFd, so a late report cannot reach a closed or reused descriptor.
    Deactivate();
    close(wakeFd);
    return kOk;
}

WinError RegisterControlHandler(std::u16string_view name, ControlHandlerFunction handler,
                                StatusHandle& handle) {
    DispatcherState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    // Cleared first, so a refused call leaves no handle behind.
    handle = 0;
    if (!state.active || !hostreg::NamesEqual(name, state.context.name)) {
        return kErrServiceDoesNotExist;
    }
    state.handler = std::move(handler);
    handle = kHandle;
    return kOk;
}

WinError ReportServiceStatus(StatusHandle handle, const ServiceStatus& status) {
    if (status.currentState < kStopped || status.currentState > kPaused) {
        return kErrInvalidParameter;
    }
    DispatcherState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (handle != kHandle || !state.active) {
        return kErrInvalidHandle;
    }
    const LaunchContext& context = state.context;
    {
        RecordLock lock(context.root, context.name);
        ServiceRecord record = ReadRecord(context.root, context.name);
        if (!lock.held() || record.generation != context.generation) {
            return kErrInvalidHandle;
        }
        record.status = status;
        // If the write fails, `last` and `stopped` keep their old values, and the loop goes on as
        // if the report had not been made.
        if (!WriteRecord(context.root, context.name, record)) {
            return kErrInvalidHandle;
        }
    }
    state.last = status;
    if (status.currentState == kStopped) {
        state.stopped = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(state.wakeFd, &one, sizeof one);
    }
    return kOk;
}

}  // namespace kyt::hostscm
