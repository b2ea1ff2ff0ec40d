// ControlService: controls to a dispatcher over its socket, and a driver program's unload.
#include <unistd.h>

#include <csignal>

#include "platform/host/base/unique_fd.h"
#include "platform/host/process/pidfd.h"
#include "platform/host/scm/control_wire.h"
#include "platform/host/scm/image_resolve.h"
#include "platform/host/scm/local_socket.h"
#include "platform/host/scm/manager.h"
#include "platform/host/scm/manager_internal.h"
#include "platform/host/scm/service_keys.h"

namespace kyt::hostscm {
namespace {

constexpr std::uint32_t kFirstUserControl = 128;
constexpr std::uint32_t kLastUserControl = 255;

// The right a control needs; 0 for a control that does not exist.
std::uint32_t RightFor(std::uint32_t control) {
    switch (control) {
        case kControlStop:
        case kControlShutdown:
            return kServiceStop;
        case kControlPause:
        case kControlContinue:
            return kServicePauseContinue;
        case kControlInterrogate:
            return kServiceInterrogate;
        default:
            // 128 and 255 are in the user range; 127 and 256 give 0, which ControlService turns
            // into kErrInvalidParameter.
            return control >= kFirstUserControl && control <= kLastUserControl
                       ? kServiceUserDefinedControl
                       : 0;
    }
}

bool Accepts(const ServiceStatus& status, std::uint32_t control) {
    switch (control) {
        case kControlStop:
            return (status.controlsAccepted & kAcceptStop) != 0;
        case kControlShutdown:
            return (status.controlsAccepted & kAcceptShutdown) != 0;
        case kControlPause:
        case kControlContinue:
            return (status.controlsAccepted & kAcceptPauseContinue) != 0;
        default:
            return true;
    }
}

// A pidfd that surely names `process` (opened, then the start time checked); -1 if ended.
int OpenProcessFd(const ProcessId& process) {
    if (process.pid == 0) {
        return -1;
    }
    // The descriptor is opened before the start time is compared. A pid reused before the open is
    // caught by IsAlive, and from then on the descriptor stays with that process; comparing first
    // would leave a gap in which the pid could pass to another process.
    const int fd = host::PidfdOpen(static_cast<pid_t>(process.pid));
    if (fd >= 0 && !IsAlive(process)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A driver is not reached over a control socket: the record alone answers an interrogate, and a
// stop goes through a signal in StopDriver. ControlService has already put the current status into
// `status`, and the refusals here leave it in place.
WinError ControlDriver(const ServiceHandle& service, const ServiceRecord& record,
                       std::uint32_t control, ServiceStatus& status) {
    const ServiceStatus current = EffectiveStatus(record);
    if (control == kControlInterrogate) {
        return current.currentState == kRunning ? kOk : kErrServiceCannotAcceptCtrl;
    }
    if (control != kControlStop) {
        return kErrInvalidServiceControl;
    }
    if (current.currentState != kRunning) {
        return kErrServiceCannotAcceptCtrl;
    }
    if ((current.controlsAccepted & kAcceptStop) == 0) {
        return kErrInvalidServiceControl;
    }
    hostreg::Registry registry = OpenRegistryAt(service.root);
    return StopDriver(service.root, service.name, static_cast<int>(PipeTimeoutMs(registry)),
                      status);
}

}  // namespace

bool SignalProcess(const ProcessId& process, int signal) {
    host::UniqueFd fd(OpenProcessFd(process));
    return fd.get() >= 0 && host::PidfdSendSignal(fd.get(), signal) == 0;
}

bool WaitProcessEnd(const ProcessId& process, int timeoutMs) {
    host::UniqueFd fd(OpenProcessFd(process));
    // No descriptor is taken to mean that the process has ended, so there is nothing to wait for.
    if (fd.get() < 0) {
        return true;
    }
    return host::PidfdEnded(fd.get(), timeoutMs);
}

void RecordStopped(const std::string& root, std::u16string_view name, std::uint64_t generation,
                   std::uint32_t exitCode) {
    hostreg::Registry registry = OpenRegistryAt(root);
    RecordLock lock(root, name);
    ServiceRecord record = ReadRecord(root, name);
    // The caller names the run that ended. If it passes generation 4 and the record is already at
    // 5, a newer run owns the record and must not be marked stopped; a record already stopped
    // keeps its exit code.
    if (record.generation != generation || record.status.currentState == kStopped) {
        return;
    }
    record.status = ServiceStatus{record.status.serviceType, kStopped, 0, exitCode, 0, 0, 0};
    WriteRecord(root, name, record);
    ServiceConfig config;
    // A service marked for deletion loses its key and then its record here, at the end of its run
    // and still under the record lock.
    if (ReadServiceConfig(registry, name, config) == kOk && config.markedForDelete) {
        DeleteServiceKey(registry, name);
        RemoveRecord(root, name);
    }
}

// Marks the record stop-pending under the lock, signals the process and waits without the lock,
// then lets RecordStopped take the lock again for the final state. The check and the change share
// one lock, so of two concurrent stops one finds the driver no longer running and is refused. On a
// timeout the record stays stop-pending.
WinError StopDriver(const std::string& root, std::u16string_view name, int timeoutMs,
                    ServiceStatus& status) {
    ServiceRecord record;
    {
        RecordLock lock(root, name);
        record = ReadRecord(root, name);
        if (EffectiveStatus(record).currentState != kRunning) {
            return kErrServiceCannotAcceptCtrl;
        }
        record.status.currentState = kStopPending;
        WriteRecord(root, name, record);
    }
    SignalProcess(record.process, SIGTERM);
    if (!WaitProcessEnd(record.process, timeoutMs)) {
        status = record.status;
        return kErrServiceRequestTimeout;
    }
    RecordStopped(root, name, record.generation, kOk);
    status = ServiceStatus{kKernelDriver, kStopped, 0, kOk, 0, 0, 0};
    return kOk;
}

WinError SendControl(const std::string& root, std::u16string_view name, const ServiceRecord& record,
                     std::uint32_t control, int timeoutMs, ServiceStatus& status) {
    host::UniqueFd fd(ConnectLocal(ControlSocketPath(root, name, record.generation)));
    if (fd.get() < 0) {
        // The service may have stopped since the caller read the record, so a fresh read tells a
        // stopped service from one that cannot be reached.
        return IsStopped(ReadRecord(root, name)) ? kErrServiceNotActive
                                                 : kErrServiceCannotAcceptCtrl;
    }
    ControlRequest request;
    request.control = control;
    request.generation = record.generation;
    ControlReply reply;
    // The dispatcher replies after its handler returns, so the receive waits for the handler too.
    // A timeout does not recall the control, whose handler may still run.
    if (!SendAll(fd.get(), &request, sizeof request, timeoutMs) ||
        !ReceiveAll(fd.get(), &reply, sizeof reply, timeoutMs)) {
        return kErrServiceRequestTimeout;
    }
    status = reply.status;
    return reply.error;
}

// Refusals come in a fixed order: unknown control, missing right, stopped service, then pending
// state and accept mask. The first two return before `status` is written.
WinError ControlService(const ServiceHandle& service, std::uint32_t control,
                        ServiceStatus& status) {
    const std::uint32_t right = RightFor(control);
    if (right == 0) {
        return kErrInvalidParameter;
    }
    if ((service.access & right) != right) {
        return kErrAccessDenied;
    }
    const ServiceRecord record = ReadRecord(service.root, service.name);
    const ServiceStatus current = EffectiveStatus(record);
    hostreg::Registry registry = OpenRegistryAt(service.root);
    ServiceConfig config;
    // The configured type decides between driver and dispatcher; the record's type stands in when
    // the configuration cannot be read.
    const std::uint32_t type = ReadServiceConfig(registry, service.name, config) == kOk
                                   ? config.serviceType
                                   : current.serviceType;
    // A refusal (1052, 1061, 1062) still tells the caller the current status.
    status = current;
    status.serviceType = type;
    if (current.currentState == kStopped) {
        return kErrServiceNotActive;
    }
    if (type == kKernelDriver) {
        return ControlDriver(service, record, control, status);
    }
    // MarkConnected sets `connected` once the dispatcher listens. A pending service is refused
    // even if it is connected.
    if (!record.connected || current.currentState == kStartPending ||
        current.currentState == kStopPending) {
        return kErrServiceCannotAcceptCtrl;
    }
    if (!Accepts(current, control)) {
        return kErrInvalidServiceControl;
    }
    return SendControl(service.root, service.name, record, control,
                       static_cast<int>(PipeTimeoutMs(registry)), status);
}

}  // namespace kyt::hostscm
