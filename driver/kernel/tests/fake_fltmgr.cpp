// The test double's Filter Manager routines: one filter, one server port.
#include <cstring>

#include "driver/kernel/tests/fake_kernel.h"

using kyt::kernel::test::Fake;
using kyt::kernel::test::kFilter;
using kyt::kernel::test::kServerPort;
using kyt::kernel::test::NewHandle;
using kyt::kernel::test::Units;

extern "C" {

// Plays the Filter Manager by keeping the filter, port and file name state in the one FakeKernel
// behind Fake(). Registration and port creation store the layer's callbacks there for tests to
// call, and teardown clears the flags that Clean looks at. The filter, descriptor and server port
// routines log their name before they ask for an injected failure, so a failed call is in the
// record too. Unregistering or closing with a wrong pointer is counted in badFrees and does not
// stop the test.
NTSTATUS FltRegisterFilter(void*, const FLT_REGISTRATION* registration, PFLT_FILTER* filter) {
    auto& k = Fake();
    k.calls.push_back("FltRegisterFilter");
    NTSTATUS status = k.Failure("FltRegisterFilter");
    if (status != STATUS_SUCCESS)
        return status;
    k.registration = registration;
    k.filterRegistered = true;
    *filter = kFilter;
    return STATUS_SUCCESS;
}

NTSTATUS FltStartFiltering(PFLT_FILTER filter) {
    auto& k = Fake();
    k.calls.push_back("FltStartFiltering");
    NTSTATUS status = k.Failure("FltStartFiltering");
    // The flag needs kFilter as well as a successful status, so a start with another pointer shows
    // in filtering and not in the return value.
    k.filtering = status == STATUS_SUCCESS && filter == kFilter;
    return status;
}

void FltUnregisterFilter(PFLT_FILTER filter) {
    auto& k = Fake();
    k.calls.push_back("FltUnregisterFilter");
    // A second unregister finds the flag already cleared and is counted as well.
    if (filter != kFilter || !k.filterRegistered)
        ++k.badFrees;
    k.filterRegistered = false;
    k.filtering = false;
}

NTSTATUS FltBuildDefaultSecurityDescriptor(void** descriptor, ACCESS_MASK access) {
    auto& k = Fake();
    k.calls.push_back("FltBuildDefaultSecurityDescriptor");
    NTSTATUS status = k.Failure("FltBuildDefaultSecurityDescriptor");
    // An injected failure wins over the access check, so a test sees the very status it asked for.
    if (status != STATUS_SUCCESS || access != FLT_PORT_ALL_ACCESS)
        return status != STATUS_SUCCESS ? status : STATUS_INVALID_PARAMETER;
    *descriptor = new char[20];  // not pool: allocation faults count the layer's only
    ++k.descriptorsLive;
    return STATUS_SUCCESS;
}

void FltFreeSecurityDescriptor(void* descriptor) {
    Fake().calls.push_back("FltFreeSecurityDescriptor");
    delete[] static_cast<char*>(descriptor);
    --Fake().descriptorsLive;
}

NTSTATUS FltCreateCommunicationPort(PFLT_FILTER filter, PFLT_PORT* serverPort,
                                    OBJECT_ATTRIBUTES* attributes, void*,
                                    PFLT_CONNECT_NOTIFY connect, PFLT_DISCONNECT_NOTIFY disconnect,
                                    PFLT_MESSAGE_NOTIFY message, LONG maxConnections) {
    auto& k = Fake();
    k.calls.push_back("FltCreateCommunicationPort");
    // Recorded before the failure check, so the name and attributes of a refused port can still be
    // examined. Only the descriptor's pointer is kept, and it may be freed by the time a test
    // looks at it.
    k.portAttributes = *attributes;
    k.portName = Units(attributes->ObjectName);
    k.portDescriptor = attributes->SecurityDescriptor;
    NTSTATUS status = k.Failure("FltCreateCommunicationPort");
    if (status != STATUS_SUCCESS)
        return status;
    // The port hangs on a registered filter, so creating it before FltRegisterFilter fails.
    if (filter != kFilter || !k.filterRegistered)
        return STATUS_INVALID_PARAMETER;
    k.connect = connect;
    k.disconnect = disconnect;
    k.message = message;
    k.maxConnections = maxConnections;
    k.portOpen = true;
    *serverPort = kServerPort;
    return STATUS_SUCCESS;
}

void FltCloseCommunicationPort(PFLT_PORT serverPort) {
    auto& k = Fake();
    k.calls.push_back("FltCloseCommunicationPort");
    if (serverPort != kServerPort || !k.portOpen)
        ++k.badFrees;
    k.portOpen = false;
}

void FltCloseClientPort(PFLT_FILTER filter, PFLT_PORT* clientPort) {
    auto& k = Fake();
    if (filter != kFilter)
        ++k.badFrees;
    k.closedClientPorts.push_back(*clientPort);
    *clientPort = nullptr;
}

namespace {

FLT_FILE_NAME_INFORMATION* NameInformation(const std::u16string& name) {
    auto* info = new FLT_FILE_NAME_INFORMATION{};
    info->Name.Buffer = new WCHAR[name.size() + 1];
    std::memcpy(info->Name.Buffer, name.c_str(), (name.size() + 1) * 2);
    info->Name.Length = static_cast<USHORT>(name.size() * 2);
    info->Name.MaximumLength = static_cast<USHORT>(name.size() * 2 + 2);
    ++Fake().nameInfosLive;
    return info;
}

}  // namespace

NTSTATUS FltGetFileNameInformation(FLT_CALLBACK_DATA*, ULONG nameOptions,
                                   FLT_FILE_NAME_INFORMATION** information) {
    auto& k = Fake();
    ++k.nameQueries;
    k.nameOptions = nameOptions;
    if (k.nameStatus != STATUS_SUCCESS)
        return k.nameStatus;
    *information = NameInformation(k.fileName);
    return STATUS_SUCCESS;
}

NTSTATUS FltGetDestinationFileNameInformation(PFLT_INSTANCE, FILE_OBJECT*, HANDLE, WCHAR* fileName,
                                              ULONG fileNameLength, ULONG,
                                              FLT_FILE_NAME_INFORMATION** information) {
    auto& k = Fake();
    k.destinationAsked.assign(fileName, fileNameLength / 2);
    if (k.destinationStatus != STATUS_SUCCESS)
        return k.destinationStatus;
    *information = NameInformation(k.destinationName);
    return STATUS_SUCCESS;
}

void FltCancelFileOpen(PFLT_INSTANCE, FILE_OBJECT* file) {
    Fake().cancelledOpens.push_back(file);
}

PEPROCESS FltGetRequestorProcess(FLT_CALLBACK_DATA*) {
    return IoGetCurrentProcess();
}

NTSTATUS FltParseFileNameInformation(FLT_FILE_NAME_INFORMATION* information) {
    information->NamesParsed = 0xF;
    return STATUS_SUCCESS;
}

// Takes back both allocations made by FltGetFileNameInformation, so information must not be used
// afterwards.
void FltReleaseFileNameInformation(FLT_FILE_NAME_INFORMATION* information) {
    delete[] information->Name.Buffer;
    delete information;
    --Fake().nameInfosLive;
}

NTSTATUS FltCreateFile(PFLT_FILTER filter, PFLT_INSTANCE instance, HANDLE* file,
                       ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* attributes,
                       IO_STATUS_BLOCK* ioStatus, LARGE_INTEGER*, ULONG, ULONG shareAccess,
                       ULONG createDisposition, ULONG, void*, ULONG, ULONG flags) {
    auto& k = Fake();
    std::u16string name = Units(attributes->ObjectName);
    k.creates.push_back({filter, instance, name, desiredAccess, attributes->Attributes, shareAccess,
                         createDisposition, flags});
    // The call is already in creates, whatever comes of it. A name absent from files is not found,
    // one mapped to success gets a new handle, and one mapped to another status returns that
    // status and leaves file untouched.
    auto it = k.files.find(name);
    NTSTATUS status = it == k.files.end() ? STATUS_OBJECT_NAME_NOT_FOUND : it->second;
    ioStatus->u.Status = status;
    if (status == STATUS_SUCCESS)
        *file = NewHandle();
    return status;
}

// File handles live in the same set as process handles, so closing one twice is counted there.
NTSTATUS FltClose(HANDLE file) {
    return ZwClose(file);
}

}  // extern "C"
