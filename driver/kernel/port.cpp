// The control port "\Kyt_New_FilterPort": one client, callbacks onto the core.
#include "driver/kernel/layer.h"

namespace kyt::kernel {

NTSTATUS CreateControlPort(KernelLayer& k) {
    void* descriptor = nullptr;
    NTSTATUS status = FltBuildDefaultSecurityDescriptor(&descriptor, FLT_PORT_ALL_ACCESS);
    if (!NT_SUCCESS(status))
        return status;
    // UNICODE_STRING lengths count bytes without the terminator: a name of 19 units gives 38,
    // although the array takes 40.
    constexpr USHORT kNameBytes = sizeof(wire::kPortName) - sizeof(char16_t);
    UNICODE_STRING name{kNameBytes, kNameBytes, const_cast<WCHAR*>(wire::kPortName)};
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES),
                                 nullptr,
                                 &name,
                                 OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE,
                                 descriptor,
                                 nullptr};
    // The final 1 is the connection limit. The null before PortConnect is the server port cookie;
    // the callbacks find their state through Layer() instead.
    status = FltCreateCommunicationPort(k.filter, &k.serverPort, &attributes, nullptr, PortConnect,
                                        PortDisconnect, PortMessage, 1);
    FltFreeSecurityDescriptor(descriptor);
    // TearDown closes any port that is not null, so a failed create must leave null here.
    if (!NT_SUCCESS(status))
        k.serverPort = nullptr;
    return status;
}

}  // namespace kyt::kernel

using kyt::kernel::Layer;

extern "C" NTSTATUS KYT_NTAPI PortConnect(PFLT_PORT clientPort, void*, void*, ULONG,
                                          void** connectionPortCookie) {
    // No cookie is kept per connection, since PortDisconnect and PortMessage ignore theirs and use
    // the one driver state.
    if (connectionPortCookie != nullptr)
        *connectionPortCookie = nullptr;
    return NtStatus(kyt::core::OnConnect(Layer().state, clientPort));
}

extern "C" void KYT_NTAPI PortDisconnect(void*) {
    kyt::core::OnDisconnect(Layer().state);
}

extern "C" NTSTATUS KYT_NTAPI PortMessage(void*, void* inputBuffer, ULONG inputBufferLength,
                                          void* outputBuffer, ULONG outputBufferLength,
                                          ULONG* returnOutputBufferLength) {
    // Both buffers are addresses in the sending process and may become invalid at any time, so the
    // core has to reach them through the fault-safe copies of KernelServices.
    return NtStatus(kyt::core::OnMessage(Layer().state, inputBuffer, inputBufferLength,
                                         outputBuffer, outputBufferLength,
                                         returnOutputBufferLength));
}
