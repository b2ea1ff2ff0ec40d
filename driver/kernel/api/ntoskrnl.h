// The ntoskrnl.exe / HAL.dll routines the driver imports, the guarded-copy
// helper linked beside it, and the two readings that differ between the widths
// (system time and the interrupt level).
#pragma once

#include "driver/kernel/api/nt_base.h"

using PCREATE_PROCESS_NOTIFY_ROUTINE = void(KYT_NTAPI*)(HANDLE parentId, HANDLE processId,
                                                        BOOLEAN create);

extern "C" {
void* KYT_NTAPI ExAllocatePoolWithTag(int poolType, SIZE_T bytes, ULONG tag);
void KYT_NTAPI ExFreePoolWithTag(void* block, ULONG tag);
NTSTATUS KYT_NTAPI ExInitializeResourceLite(ERESOURCE* resource);
NTSTATUS KYT_NTAPI ExDeleteResourceLite(ERESOURCE* resource);
BOOLEAN KYT_NTAPI ExAcquireResourceSharedLite(ERESOURCE* resource, BOOLEAN wait);
BOOLEAN KYT_NTAPI ExAcquireResourceExclusiveLite(ERESOURCE* resource, BOOLEAN wait);
void KYT_FASTCALL ExReleaseResourceLite(ERESOURCE* resource);
ULONG KYT_NTAPI ExIsResourceAcquiredSharedLite(ERESOURCE* resource);
void KYT_NTAPI KeEnterCriticalRegion();
void KYT_NTAPI KeLeaveCriticalRegion();
void KYT_NTAPI ExSystemTimeToLocalTime(LARGE_INTEGER* systemTime, LARGE_INTEGER* localTime);
void KYT_NTAPI RtlTimeToTimeFields(LARGE_INTEGER* time, TIME_FIELDS* fields);

PEPROCESS KYT_NTAPI IoGetCurrentProcess();
HANDLE KYT_NTAPI PsGetCurrentProcessId();
HANDLE KYT_NTAPI PsGetProcessId(PEPROCESS process);
// Non-null on a thread inside a file system's operation (or the cache manager's).
void* KYT_NTAPI IoGetTopLevelIrp();
// The process object and its primary token, each referenced: ObfDereferenceObject
// gives both back (PsDereferencePrimaryToken is XP and later only).
NTSTATUS KYT_NTAPI PsLookupProcessByProcessId(HANDLE processId, PEPROCESS* process);
void* KYT_NTAPI PsReferencePrimaryToken(PEPROCESS process);
BOOLEAN KYT_NTAPI SeTokenIsAdmin(void* token);
intptr_t KYT_FASTCALL ObfDereferenceObject(void* object);
BOOLEAN KYT_NTAPI PsGetVersion(ULONG* major, ULONG* minor, ULONG* build, UNICODE_STRING* csd);
NTSTATUS KYT_NTAPI PsSetCreateProcessNotifyRoutine(PCREATE_PROCESS_NOTIFY_ROUTINE routine,
                                                   BOOLEAN remove);
NTSTATUS KYT_NTAPI ZwOpenProcess(HANDLE* process, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                                 CLIENT_ID* clientId);
NTSTATUS KYT_NTAPI ZwTerminateProcess(HANDLE process, NTSTATUS exitStatus);
NTSTATUS KYT_NTAPI ZwClose(HANDLE handle);
NTSTATUS KYT_NTAPI ZwQueryInformationProcess(HANDLE process, int informationClass,
                                             void* information, ULONG length, ULONG* returnLength);

NTSTATUS KYT_NTAPI RtlUnicodeStringToAnsiString(ANSI_STRING* destination,
                                                const UNICODE_STRING* source, BOOLEAN allocate);
NTSTATUS KYT_NTAPI RtlAnsiStringToUnicodeString(UNICODE_STRING* destination,
                                                const ANSI_STRING* source, BOOLEAN allocate);
void KYT_NTAPI RtlFreeAnsiString(ANSI_STRING* text);
void KYT_NTAPI RtlFreeUnicodeString(UNICODE_STRING* text);
BOOLEAN KYT_NTAPI MmIsAddressValid(void* address);
// A LOGICAL: any of its 32 bits may say TRUE.
ULONG KYT_NTAPI FsRtlIsPagingFile(FILE_OBJECT* file);
ULONG DbgPrint(const char* format, ...);

// Copies between the driver and a caller's buffer; 0, or the access fault's
// status when either side faults (the copy is then partial).
long KytGuardedCopy(void* to, const void* from, size_t bytes);

#if defined(__i386__)
void KYT_NTAPI KeQuerySystemTime(LARGE_INTEGER* time);
KIRQL KYT_NTAPI KeGetCurrentIrql();
#elif !defined(_WIN32)
// Host test double: the shared user data page and the interrupt level.
const volatile uint8_t* KytSharedUserData();
KIRQL KeGetCurrentIrql();
#endif
}

namespace kyt::kernel {

#if defined(_WIN32) && defined(__x86_64__)
inline const volatile uint8_t* SharedUserData() {
    return reinterpret_cast<const volatile uint8_t*>(0xFFFFF78000000000ull);
}
inline KIRQL CurrentIrql() {
    uint64_t level;
    __asm__ volatile("mov %%cr8, %0" : "=r"(level));
    return static_cast<KIRQL>(level);
}
#elif !defined(__i386__)
inline const volatile uint8_t* SharedUserData() {
    return KytSharedUserData();
}
inline KIRQL CurrentIrql() {
    return KeGetCurrentIrql();
}
#else
inline KIRQL CurrentIrql() {
    return KeGetCurrentIrql();
}
#endif

// UTC in 100 ns units since 1601.
void QuerySystemTime(LARGE_INTEGER* time);

}  // namespace kyt::kernel
