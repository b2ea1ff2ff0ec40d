// The test double of the kernel API the layer is compiled against on the host:
// every routine of kernel_api.h, with fault injection and a record of what is
// live (pool blocks, locks, strings, handles, the filter, the port), so a test
// can tell that a path released everything it made.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/kernel/api/kernel_api.h"

namespace kyt::kernel::test {

struct PoolBlock {
    int pool;
    size_t bytes;
    ULONG tag;
};

struct CreateFileCall {
    PFLT_FILTER filter;
    PFLT_INSTANCE instance;
    std::u16string name;
    ACCESS_MASK access;
    ULONG attributes;  // object attributes
    ULONG shareAccess;
    ULONG disposition;
    ULONG flags;
};

struct OpenProcessCall {
    uintptr_t processId;
    ACCESS_MASK access;
    ULONG attributes;
};

struct FakeKernel {
    // Fault injection: a routine named here fails with the status given.
    std::map<std::string, NTSTATUS> failures;
    long allocationsLeft = -1;  // -1: no limit; otherwise that many succeed
    bool failSharedTry = false;

    // Calls of the routines that load and unload touch, in order.
    std::vector<std::string> calls;

    // Live things.
    std::map<void*, PoolBlock> blocks;
    int badFrees = 0;  // unknown block or wrong tag
    std::set<ERESOURCE*> resources;
    int criticalRegion = 0;
    std::map<ERESOURCE*, int> held;  // holds of the (one) test thread
    std::map<ERESOURCE*, bool> exclusive;
    bool filterRegistered = false;
    bool filtering = false;
    const FLT_REGISTRATION* registration = nullptr;
    int descriptorsLive = 0;
    bool portOpen = false;
    OBJECT_ATTRIBUTES portAttributes{};
    std::u16string portName;
    void* portDescriptor = nullptr;
    LONG maxConnections = 0;
    PFLT_CONNECT_NOTIFY connect = nullptr;
    PFLT_DISCONNECT_NOTIFY disconnect = nullptr;
    PFLT_MESSAGE_NOTIFY message = nullptr;
    std::vector<PFLT_PORT> closedClientPorts;
    PCREATE_PROCESS_NOTIFY_ROUTINE notify = nullptr;
    int nameInfosLive = 0;
    int ansiLive = 0;
    int unicodeLive = 0;
    std::set<HANDLE> handles;  // process and file handles

    // The machine.
    std::vector<uint8_t> processObject;  // the current process's object; empty: none
    std::set<uintptr_t> invalidPages;
    std::set<const FILE_OBJECT*> pagingFiles;
    uintptr_t currentProcessId = 1234;
    void* topLevelIrp = nullptr;  // inside a file system's operation when set
    ULONG build = 7601;
    KIRQL irql = 0;
    std::map<uintptr_t, std::u16string> imagePaths;  // processes that exist
    std::set<uintptr_t> ordinaryAccounts;            // their tokens lack the Administrators group
    int objectReferences = 0;                        // process objects and tokens referenced
    int tokenQueries = 0;
    std::map<HANDLE, uintptr_t> processHandles;
    std::vector<OpenProcessCall> opened;
    std::vector<std::pair<uintptr_t, NTSTATUS>> terminated;
    NTSTATUS nameStatus = STATUS_SUCCESS;
    std::u16string fileName;  // what FltGetFileNameInformation answers
    NTSTATUS destinationStatus = STATUS_SUCCESS;
    std::u16string destinationName;   // what FltGetDestinationFileNameInformation answers
    std::u16string destinationAsked;  // the caller's text it was given
    std::vector<const FILE_OBJECT*> cancelledOpens;
    ULONG nameOptions = 0;
    int nameQueries = 0;
    std::map<std::u16string, NTSTATUS> files;  // FltCreateFile answers; others not found
    std::vector<CreateFileCall> creates;
    uint8_t sharedUserData[0x1000] = {};
    int64_t timeZoneBias = 0;  // local = system - bias
    std::vector<std::string> debugLines;
    std::vector<std::pair<const void*, size_t>> faultingRanges;  // guarded copies fault here

    // Nothing made by the layer is still live.
    bool Clean() const;
    void SetSystemTime(int64_t time);
    NTSTATUS Failure(const char* routine) const;
};

FakeKernel& Fake();
void ResetFake();

// For the routines of the double.
inline PFLT_FILTER const kFilter = reinterpret_cast<PFLT_FILTER>(0xF1F1);
inline PFLT_PORT const kServerPort = reinterpret_cast<PFLT_PORT>(0x5E5E);
HANDLE NewHandle();  // a live handle
std::u16string Units(const UNICODE_STRING* s);

}  // namespace kyt::kernel::test
