/*
 * Lets a driver program write the outcome of its load into its own service record. Both reports go
 * through UpdateOwnRecord, which claims the launch context, locks the record and applies the
 * change after checking that the record still belongs to this launch.
 */
#include "platform/host/scm/driver_client.h"

#include "platform/host/scm/launch_context.h"
#include "platform/host/scm/service_record.h"

namespace kyt::hostscm {
namespace {

template <class Change>
WinError UpdateOwnRecord(Change&& change) {
    LaunchContext context;
    if (!ClaimLaunchContext(context)) {
        return kErrFailedServiceControllerConnect;
    }
    RecordLock lock(context.root, context.name);
    ServiceRecord record = ReadRecord(context.root, context.name);
    if (!lock.held() || record.generation != context.generation) {
        return kErrFailedServiceControllerConnect;
    }
    change(record);
    return WriteRecord(context.root, context.name, record) ? kOk
                                                           : kErrFailedServiceControllerConnect;
}

}  // namespace

WinError ReportDriverLoaded(bool unloadable) {
    return UpdateOwnRecord([unloadable](ServiceRecord& record) {
        // kAcceptStop is the bit ControlDriver tests before it stops a driver.
        record.status =
            ServiceStatus{kKernelDriver, kRunning, unloadable ? kAcceptStop : 0, 0, 0, 0, 0};
        record.connected = true;
    });
}

WinError ReportDriverLoadFailed(std::uint32_t code) {
    // The exit code alone changes; the state stays as it was.
    return UpdateOwnRecord([code](ServiceRecord& record) { record.status.win32ExitCode = code; });
}

}  // namespace kyt::hostscm
