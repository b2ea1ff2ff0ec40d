// ServiceMain and the control handler, with the one status record they report.
#include <mutex>

#include "common/service_control.h"
#include "common/trace.h"
#include "platform/services.h"
#include "service/service_context.h"
#include "service/service_events.h"
#include "service/service_host.h"

namespace kyt {
namespace {

// Written by ServiceMain's thread and by the handler on the dispatcher's thread.
struct StatusRecord {
    // Guards both handle and status; each access outside this struct takes it first.
    std::mutex mutex;
    os::StatusHandle handle = os::kNoStatusHandle;
    os::ServiceStatus status;
};

StatusRecord& Record() {
    static StatusRecord record;
    return record;
}

os::ServiceStatus InitialStatus() {
    os::ServiceStatus status;
    status.serviceType = os::kServiceWin32OwnProcess;
    status.currentState = os::kServiceStartPending;
    status.controlsAccepted = os::kServiceAcceptStop | os::kServiceAcceptShutdown;
    return status;
}

// SetServiceStatus with the record as it is now; the error code, 0 on success.
os::WinError ReportStatus(std::uint32_t state) {
    StatusRecord& record = Record();
    std::lock_guard<std::mutex> lock(record.mutex);
    // State 0 means "send the record unchanged". ControlHandler relies on it: after a stop it
    // sends the STOPPED that Stop stored, and for other controls it repeats the current state.
    if (state != 0) {
        record.status.currentState = state;
    }
    return os::Services().SetStatus(record.handle, record.status);
}

bool IsStopControl(std::uint32_t control) {
    return control == os::kServiceControlStop || control == os::kServiceControlShutdown;
}

void Stop(ServiceContext* context, bool shutdown) {
    if (context != nullptr) {
        context->running = false;
        context->link.Close();
    }
    ReportProtectionStopped(shutdown);
    {
        std::lock_guard<std::mutex> lock(Record().mutex);
        Record().status.currentState = os::kServiceStopped;
    }
    WideTrace("SERVICE_CONTROL_STOP");
    if (StopServiceByName(kDriverServiceName)) {
        WideTrace(u8"SERVICE_CONTROL_STOP 驱动服务停止成功");
    }
}

}  // namespace

void ServiceMain(const std::vector<std::u16string>&) {
    StatusRecord& record = Record();
    os::StatusHandle handle = os::kNoStatusHandle;
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.status = InitialStatus();
    }
    if (os::Services().RegisterControlHandler(u"KytGdSvc", ControlHandler, handle) !=
        os::kErrorSuccess) {
        WideTrace("hServiceStatusHandle false");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.handle = handle;
        record.status.checkPoint = 0;
        record.status.waitHint = 0;
    }
    const os::WinError error = ReportStatus(os::kServiceRunning);
    if (error != os::kErrorSuccess) {
        WideTrace("SetServiceStatus false errcode = %d", static_cast<int>(error));
        return;
    }
    ServiceContext* context = CurrentContext();
    if (context == nullptr) {
        return;
    }
    StartProtection(*context);
    // Not after a stop that came during the start-up waits.
    if (context->running && context->link.Connected()) {
        ReportProtectionStarted();
    }
    context->StartWorkers();
}

void ControlHandler(std::uint32_t control) {
    if (IsStopControl(control)) {
        Stop(CurrentContext(), control == os::kServiceControlShutdown);
    }
    const os::WinError error = ReportStatus(0);
    if (error != os::kErrorSuccess) {
        WideTrace("SetServiceStatus false errcode = %d", static_cast<int>(error));
    } else {
        WideTrace(u8"停止应用服务成功");
    }
}

}  // namespace kyt
