// The kernel layer: the one driver-wide record (handles, probed name offset,
// the core's state and its locks) and the callbacks the Filter Manager and the
// kernel call. Everything here is plain code over kernel_api.h.
#pragma once

#include "driver/core/core.h"
#include "driver/kernel/api/kernel_api.h"
#include "driver/kernel/process_cache.h"

namespace kyt::kernel {

// One ERESOURCE per core::LockId, then the image cache's.
inline constexpr int32_t kImageCacheLock = 3;
inline constexpr int32_t kLockCount = 4;

// The core's state comes first: tools that read a driver's memory (the test
// engine) find it at the record's address.
struct KernelLayer {
    core::DriverState state;
    PFLT_FILTER filter;
    PFLT_PORT serverPort;
    int32_t processNameOffset;  // 0: unknown
    int32_t locksMade;          // ERESOURCEs initialised, from the first
    ERESOURCE locks[kLockCount];
    bool stateMade;
    int nonPagedType;  // NonPagedPoolNx from Windows 8 on, else NonPagedPool
    ImageCache images;
};
static_assert(offsetof(KernelLayer, state) == 0);

// The loaded driver's record; zero until DriverEntry and after FilterUnload.
KernelLayer& Layer();
core::KernelServices& Services();
const FLT_REGISTRATION& FilterRegistration();

// Byte offset of the short image name in the process object: the probe over
// the System process, or the table by build number; 0 when unknown.
int32_t ProbeProcessNameOffset();
int32_t ProcessNameOffsetByBuild();

// Creates the control port; the security descriptor is freed on every path.
NTSTATUS CreateControlPort(KernelLayer& layer);

// The non-paged pool type for data on the running system.
int NonPagedType();
int NonPagedTypeForVersion();

}  // namespace kyt::kernel

extern "C" {
NTSTATUS KYT_NTAPI DriverEntry(void* driverObject, UNICODE_STRING* registryPath);
NTSTATUS KYT_NTAPI FilterUnload(ULONG flags);
NTSTATUS KYT_NTAPI InstanceSetup(const FLT_RELATED_OBJECTS* objects, ULONG flags,
                                 DEVICE_TYPE volumeDeviceType,
                                 FLT_FILESYSTEM_TYPE volumeFilesystemType);
FLT_PREOP_CALLBACK_STATUS KYT_NTAPI PreOperationCallback(FLT_CALLBACK_DATA* data,
                                                         const FLT_RELATED_OBJECTS* objects,
                                                         void** completionContext);
FLT_POSTOP_CALLBACK_STATUS KYT_NTAPI PostOperationCallback(FLT_CALLBACK_DATA* data,
                                                           const FLT_RELATED_OBJECTS* objects,
                                                           void* completionContext, ULONG flags);
NTSTATUS KYT_NTAPI PortConnect(PFLT_PORT clientPort, void* serverPortCookie,
                               void* connectionContext, ULONG sizeOfContext,
                               void** connectionPortCookie);
void KYT_NTAPI PortDisconnect(void* connectionCookie);
NTSTATUS KYT_NTAPI PortMessage(void* portCookie, void* inputBuffer, ULONG inputBufferLength,
                               void* outputBuffer, ULONG outputBufferLength,
                               ULONG* returnOutputBufferLength);
void KYT_NTAPI ProcessNotify(HANDLE parentId, HANDLE processId, BOOLEAN create);
}
