// Load and unload: the driver state, the name offset, registration, filtering,
// the port and the launch guard, each undone in reverse when a later step fails.
#include "driver/core/bytes.h"
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

KernelLayer layer;

void ReleaseState(KernelLayer& k) {
    if (k.stateMade)
        core::ReleaseAllTables(k.state);
    k.stateMade = false;
    ForgetAllImages(k);
    while (k.locksMade > 0)
        ExDeleteResourceLite(&k.locks[--k.locksMade]);
}

// Step 1: the locks and every table of the core; nothing is left on failure.
NTSTATUS InitializeState(KernelLayer& k) {
    NTSTATUS status = STATUS_SUCCESS;
    // locksMade rises only after a success: if the third lock fails it stays at 2, and
    // ReleaseState deletes locks[1], then locks[0].
    while (k.locksMade < kLockCount && NT_SUCCESS(status)) {
        status = ExInitializeResourceLite(&k.locks[k.locksMade]);
        if (NT_SUCCESS(status))
            ++k.locksMade;
    }
    if (NT_SUCCESS(status) && !core::InitDriverState(&k.state, &Services()))
        status = STATUS_INSUFFICIENT_RESOURCES;
    k.stateMade = NT_SUCCESS(status);
    if (!NT_SUCCESS(status))
        ReleaseState(k);
    return status;
}

NTSTATUS FindProcessNameOffset(KernelLayer& k) {
    k.processNameOffset = ProbeProcessNameOffset();
    // 0 means not found; when the build table gives 0 too, the load fails.
    if (k.processNameOffset == 0)
        k.processNameOffset = ProcessNameOffsetByBuild();
    return k.processNameOffset == 0 ? STATUS_NOT_SUPPORTED : STATUS_SUCCESS;
}

NTSTATUS RegisterAndStart(KernelLayer& k, void* driverObject) {
    NTSTATUS status = FltRegisterFilter(driverObject, &FilterRegistration(), &k.filter);
    if (!NT_SUCCESS(status)) {
        // Cleared so that TearDown does not unregister a filter that was never registered. When
        // FltStartFiltering fails instead, the handle stays set and TearDown unregisters it.
        k.filter = nullptr;
        return status;
    }
    return FltStartFiltering(k.filter);
}

// After the filter is unregistered no callback runs, so the tables can go.
void TearDown(KernelLayer& k) {
    // The Filter Manager requires the server port to be closed before the filter is unregistered.
    if (k.serverPort != nullptr)
        FltCloseCommunicationPort(k.serverPort);
    k.serverPort = nullptr;
    if (k.filter != nullptr)
        FltUnregisterFilter(k.filter);
    k.filter = nullptr;
    ReleaseState(k);
    k.processNameOffset = 0;
}

}  // namespace

KernelLayer& Layer() {
    return layer;
}

int NonPagedType() {
    return layer.nonPagedType;
}

// Windows 8 (6.2) gave drivers non-executable non-paged pool; older systems
// know only NonPagedPool.
int NonPagedTypeForVersion() {
    ULONG major = 0;
    ULONG minor = 0;
    PsGetVersion(&major, &minor, nullptr, nullptr);
    return major > 6 || (major == 6 && minor >= 2) ? NonPagedPoolNx : NonPagedPool;
}

}  // namespace kyt::kernel

using kyt::kernel::KernelLayer;

extern "C" NTSTATUS KYT_NTAPI DriverEntry(void* driverObject, UNICODE_STRING*) {
    KernelLayer& k = kyt::kernel::Layer();
    kyt::core::FillZero(&k, sizeof k);
    k.nonPagedType = kyt::kernel::NonPagedTypeForVersion();
    NTSTATUS status = kyt::kernel::InitializeState(k);
    if (!NT_SUCCESS(status))
        return status;
    status = kyt::kernel::FindProcessNameOffset(k);
    if (NT_SUCCESS(status))
        status = kyt::kernel::RegisterAndStart(k, driverObject);
    if (NT_SUCCESS(status))
        status = kyt::kernel::CreateControlPort(k);
    if (NT_SUCCESS(status))
        status = PsSetCreateProcessNotifyRoutine(ProcessNotify, 0);
    if (!NT_SUCCESS(status))
        kyt::kernel::TearDown(k);
    return status;
}

extern "C" NTSTATUS KYT_NTAPI FilterUnload(ULONG) {
    // The 1 removes the routine. This precedes TearDown because ProcessNotify works on the core
    // state that TearDown releases.
    PsSetCreateProcessNotifyRoutine(ProcessNotify, 1);
    kyt::kernel::TearDown(kyt::kernel::Layer());
    return STATUS_SUCCESS;
}

extern "C" NTSTATUS KYT_NTAPI InstanceSetup(const FLT_RELATED_OBJECTS*, ULONG,
                                            DEVICE_TYPE volumeDeviceType, FLT_FILESYSTEM_TYPE) {
    // Network redirector volumes get no instance, so their requests do not reach the callbacks.
    return volumeDeviceType == FILE_DEVICE_NETWORK_FILE_SYSTEM ? STATUS_FLT_DO_NOT_ATTACH
                                                               : STATUS_SUCCESS;
}
