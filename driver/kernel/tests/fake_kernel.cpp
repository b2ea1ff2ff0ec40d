// The test double's state and its ntoskrnl routines. Single-threaded: the tests
// drive one callback at a time, as the kernel would on one thread.
#include "driver/kernel/tests/fake_kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host/text/text_codec.h"

namespace kyt::kernel::test {
namespace {

// Keeps one FakeKernel behind Fake() and answers the layer's kernel calls from it, with the host
// heap behind pool blocks and strings. What the layer makes goes into live sets and counters and
// comes off when it is released, so Clean can tell after an unload whether something is left.
// Tests steer the answers through fields such as failures, allocationsLeft, imagePaths and irql
// before they drive the layer. ResetFake swaps in a new state, so a reference taken from Fake()
// earlier must not be used after it.
std::unique_ptr<FakeKernel> fake = std::make_unique<FakeKernel>();
uintptr_t nextHandle = 0x1000;

}  // namespace

HANDLE NewHandle() {
    // The counter is not part of FakeKernel and runs on across ResetFake. A handle left over from
    // an earlier test therefore never equals a live one, and closing it counts as a bad free.
    HANDLE h = reinterpret_cast<HANDLE>(nextHandle += 4);
    Fake().handles.insert(h);
    return h;
}

// Length is in bytes and leaves out a terminator, so 6 bytes give 3 units.
std::u16string Units(const UNICODE_STRING* s) {
    return std::u16string(s->Buffer, s->Length / 2);
}

FakeKernel& Fake() {
    return *fake;
}

void ResetFake() {
    fake = std::make_unique<FakeKernel>();
}

bool FakeKernel::Clean() const {
    return blocks.empty() && badFrees == 0 && resources.empty() && criticalRegion == 0 &&
           !filterRegistered && descriptorsLive == 0 && !portOpen && notify == nullptr &&
           nameInfosLive == 0 && ansiLive == 0 && unicodeLive == 0 && handles.empty() &&
           objectReferences == 0;
}

void FakeKernel::SetSystemTime(int64_t time) {
    // The high half is stored twice, after the low half, so that a reader can detect a torn read
    // by comparing the two copies. A time of 0x500000007 is written as 7, 5, 5.
    uint8_t* field = sharedUserData + 0x14;
    uint32_t low = static_cast<uint32_t>(time);
    int32_t high = static_cast<int32_t>(time >> 32);
    std::memcpy(field, &low, 4);
    std::memcpy(field + 4, &high, 4);
    std::memcpy(field + 8, &high, 4);
}

NTSTATUS FakeKernel::Failure(const char* routine) const {
    auto it = failures.find(routine);
    return it == failures.end() ? STATUS_SUCCESS : it->second;
}

}  // namespace kyt::kernel::test

using kyt::kernel::test::Fake;
using kyt::kernel::test::NewHandle;
using kyt::kernel::test::Units;

extern "C" {

// ---- Pool and locks ----

void* ExAllocatePoolWithTag(int poolType, SIZE_T bytes, ULONG tag) {
    auto& k = Fake();
    // With allocationsLeft at 2, two calls succeed and the third returns null, as do those after
    // it. A negative value passes both tests unchanged and so sets no limit.
    if (k.allocationsLeft == 0)
        return nullptr;
    if (k.allocationsLeft > 0)
        --k.allocationsLeft;
    // malloc may return null for zero bytes, which would look like a failed allocation, so one
    // byte is requested. The record below keeps the size the caller gave.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    k.blocks[block] = kyt::kernel::test::PoolBlock{poolType, bytes, tag};
    return block;
}

void ExFreePoolWithTag(void* block, ULONG tag) {
    auto& k = Fake();
    auto it = k.blocks.find(block);
    // A block freed with the wrong tag is not released. It stays in blocks, so Clean fails on both
    // the count and the leftover block.
    if (it == k.blocks.end() || it->second.tag != tag) {
        ++k.badFrees;
        return;
    }
    k.blocks.erase(it);
    std::free(block);
}

NTSTATUS ExInitializeResourceLite(ERESOURCE* resource) {
    NTSTATUS status = Fake().Failure("ExInitializeResourceLite");
    Fake().calls.push_back("ExInitializeResourceLite");
    // Only a successful initialization is recorded, so deleting a resource whose initialization
    // failed is counted as a bad free.
    if (status == STATUS_SUCCESS)
        Fake().resources.insert(resource);
    return status;
}

NTSTATUS ExDeleteResourceLite(ERESOURCE* resource) {
    Fake().calls.push_back("ExDeleteResourceLite");
    if (Fake().resources.erase(resource) == 0)
        ++Fake().badFrees;
    return STATUS_SUCCESS;
}

BOOLEAN ExAcquireResourceSharedLite(ERESOURCE* resource, BOOLEAN) {
    auto& k = Fake();
    // The test thread's own exclusive hold has a held count above zero, so a shared acquire on top
    // of it succeeds. A test can play another thread's exclusive hold by setting exclusive while
    // held stays at zero, and the try then fails.
    if (k.failSharedTry || (k.exclusive[resource] && k.held[resource] == 0))
        return 0;
    ++k.held[resource];
    return 1;
}

// Never waits or fails, since there is no second thread to wait for.
BOOLEAN ExAcquireResourceExclusiveLite(ERESOURCE* resource, BOOLEAN) {
    ++Fake().held[resource];
    Fake().exclusive[resource] = true;
    return 1;
}

void ExReleaseResourceLite(ERESOURCE* resource) {
    auto& k = Fake();
    // The exclusive mark falls only with the last hold. After an exclusive and a nested shared
    // acquire, the first release leaves it set and the second clears it.
    if (--k.held[resource] == 0)
        k.exclusive[resource] = false;
}

ULONG ExIsResourceAcquiredSharedLite(ERESOURCE* resource) {
    // Exclusive and shared holds share one count, so this is nonzero for either kind.
    return static_cast<ULONG>(Fake().held[resource]);
}

void KeEnterCriticalRegion() {
    ++Fake().criticalRegion;
}

void KeLeaveCriticalRegion() {
    --Fake().criticalRegion;
}

KIRQL KeGetCurrentIrql() {
    return Fake().irql;
}

// ---- Time ----

const volatile uint8_t* KytSharedUserData() {
    return Fake().sharedUserData;
}

void ExSystemTimeToLocalTime(LARGE_INTEGER* systemTime, LARGE_INTEGER* localTime) {
    // The bias is in 100-nanosecond units and is negative east of UTC: eight hours ahead is
    // -288000000000.
    localTime->QuadPart = systemTime->QuadPart - Fake().timeZoneBias;
}

void RtlTimeToTimeFields(LARGE_INTEGER* time, TIME_FIELDS* fields) {
    // Time counts 100-nanosecond units. 37230450000 is 3723 seconds, which gives hour 1, minute 2,
    // second 3 and, from the full value, 45 milliseconds. The date fields stay zero.
    int64_t seconds = time->QuadPart / 10000000;
    *fields = TIME_FIELDS{};
    fields->Hour = static_cast<int16_t>(seconds / 3600 % 24);
    fields->Minute = static_cast<int16_t>(seconds / 60 % 60);
    fields->Second = static_cast<int16_t>(seconds % 60);
    fields->Milliseconds = static_cast<int16_t>(time->QuadPart / 10000 % 1000);
}

// ---- Processes ----

PEPROCESS IoGetCurrentProcess() {
    auto& k = Fake();
    return k.processObject.empty() ? nullptr : reinterpret_cast<PEPROCESS>(k.processObject.data());
}

HANDLE PsGetCurrentProcessId() {
    return reinterpret_cast<HANDLE>(Fake().currentProcessId);
}

// One process: its object is the current one.
HANDLE PsGetProcessId(PEPROCESS) {
    return reinterpret_cast<HANDLE>(Fake().currentProcessId);
}

void* IoGetTopLevelIrp() {
    return Fake().topLevelIrp;
}

BOOLEAN PsGetVersion(ULONG* major, ULONG* minor, ULONG* build, UNICODE_STRING* csd) {
    if (major != nullptr)
        *major = 6;
    if (minor != nullptr)
        *minor = 1;
    if (build != nullptr)
        *build = Fake().build;
    if (csd != nullptr)
        *csd = UNICODE_STRING{};
    return 0;
}

// Any bit of the LOGICAL may be the one set, as on Windows.
ULONG FsRtlIsPagingFile(FILE_OBJECT* file) {
    return Fake().pagingFiles.count(file) != 0 ? 0x100u : 0u;
}

BOOLEAN MmIsAddressValid(void* address) {
    // Rounds down to the start of the 4 KB page, so 0x12345 is looked up as 0x12000. Entries in
    // invalidPages must be page starts or they never match.
    uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~uintptr_t{0xFFF};
    return address != nullptr && Fake().invalidPages.count(page) == 0;
}

NTSTATUS PsSetCreateProcessNotifyRoutine(PCREATE_PROCESS_NOTIFY_ROUTINE routine, BOOLEAN remove) {
    auto& k = Fake();
    k.calls.push_back(remove ? "PsSetCreateProcessNotifyRoutine(remove)"
                             : "PsSetCreateProcessNotifyRoutine");
    // Removal must name the routine that is registered, and it does not consult failures, so an
    // injected failure affects registration alone.
    if (remove) {
        if (k.notify != routine)
            return STATUS_INVALID_PARAMETER;
        k.notify = nullptr;
        return STATUS_SUCCESS;
    }
    NTSTATUS status = k.Failure("PsSetCreateProcessNotifyRoutine");
    if (status == STATUS_SUCCESS)
        k.notify = routine;
    return status;
}

// A process's object and token are the double's own: the id, tagged.
NTSTATUS PsLookupProcessByProcessId(HANDLE processId, PEPROCESS* process) {
    auto& k = Fake();
    uintptr_t id = reinterpret_cast<uintptr_t>(processId);
    if (k.imagePaths.count(id) == 0)
        return STATUS_INVALID_PARAMETER;
    *process = reinterpret_cast<PEPROCESS>(id << 4 | 1);
    ++k.objectReferences;
    return STATUS_SUCCESS;
}

void* PsReferencePrimaryToken(PEPROCESS process) {
    ++Fake().objectReferences;
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(process) | 2);
}

BOOLEAN SeTokenIsAdmin(void* token) {
    auto& k = Fake();
    ++k.tokenQueries;
    uintptr_t id = reinterpret_cast<uintptr_t>(token) >> 4;
    return k.ordinaryAccounts.count(id) == 0 ? 1 : 0;
}

intptr_t ObfDereferenceObject(void*) {
    return --Fake().objectReferences;
}

NTSTATUS ZwOpenProcess(HANDLE* process, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                       CLIENT_ID* clientId) {
    auto& k = Fake();
    uintptr_t id = reinterpret_cast<uintptr_t>(clientId->UniqueProcess);
    // Recorded before the checks, so a test can see the access asked for even when the open is
    // refused.
    k.opened.push_back({id, access, attributes->Attributes});
    NTSTATUS status = k.Failure("ZwOpenProcess");
    if (status != STATUS_SUCCESS)
        return status;
    // A process exists if it has an entry in imagePaths, even an empty one. Giving an object name
    // besides the id is refused.
    if (k.imagePaths.count(id) == 0 || attributes->ObjectName != nullptr)
        return STATUS_INVALID_PARAMETER;
    *process = NewHandle();
    k.processHandles[*process] = id;
    return STATUS_SUCCESS;
}

NTSTATUS ZwTerminateProcess(HANDLE process, NTSTATUS exitStatus) {
    auto& k = Fake();
    // The handle must be an open process handle, because at throws for one that is unknown.
    k.terminated.emplace_back(k.processHandles.at(process), exitStatus);
    return STATUS_SUCCESS;
}

NTSTATUS ZwClose(HANDLE handle) {
    auto& k = Fake();
    // An unknown or already closed handle still returns success; the mistake shows only in
    // badFrees.
    if (k.handles.erase(handle) == 0)
        ++k.badFrees;
    k.processHandles.erase(handle);
    return STATUS_SUCCESS;
}

// The answer: a UNICODE_STRING followed by the units and a terminator.
NTSTATUS ZwQueryInformationProcess(HANDLE process, int informationClass, void* information,
                                   ULONG length, ULONG* returnLength) {
    auto& k = Fake();
    if (informationClass != ProcessImageFileName || k.processHandles.count(process) == 0)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS status = k.Failure("ZwQueryInformationProcess");
    if (status != STATUS_SUCCESS)
        return status;
    const std::u16string& path = k.imagePaths.at(k.processHandles.at(process));
    // A path of 10 units takes 22 bytes with its terminator, on top of the header. The size is
    // reported before the length check, because QueryImagePath learns from its first, bufferless
    // call how much to allocate.
    ULONG needed = static_cast<ULONG>(sizeof(UNICODE_STRING) + (path.size() + 1) * 2);
    if (returnLength != nullptr)
        *returnLength = needed;
    if (length < needed)
        return STATUS_INFO_LENGTH_MISMATCH;
    auto* header = static_cast<UNICODE_STRING*>(information);
    auto* units = reinterpret_cast<WCHAR*>(header + 1);
    std::memcpy(units, path.c_str(), (path.size() + 1) * 2);
    *header = UNICODE_STRING{static_cast<USHORT>(path.size() * 2),
                             static_cast<USHORT>(path.size() * 2 + 2), units};
    return STATUS_SUCCESS;
}

// ---- Strings: code page 936 as Windows maps it ----

NTSTATUS RtlUnicodeStringToAnsiString(ANSI_STRING* destination, const UNICODE_STRING* source,
                                      BOOLEAN allocate) {
    std::string ansi = kyt::host::Utf16ToAnsi(Units(source));
    if (Fake().Failure("RtlUnicodeStringToAnsiString") != STATUS_SUCCESS)
        return Fake().Failure("RtlUnicodeStringToAnsiString");
    // With the terminator, 0xFFFE bytes make a MaximumLength of 0xFFFF, the most a USHORT holds.
    if (ansi.size() > 0xFFFE)
        return STATUS_INVALID_PARAMETER;
    if (allocate) {
        destination->Buffer = new char[ansi.size() + 1];
        destination->MaximumLength = static_cast<USHORT>(ansi.size() + 1);
        ++Fake().ansiLive;
    } else if (ansi.size() >= destination->MaximumLength) {
        return STATUS_BUFFER_OVERFLOW;  // the terminator needs room too
    }
    std::memcpy(destination->Buffer, ansi.c_str(), ansi.size() + 1);
    destination->Length = static_cast<USHORT>(ansi.size());
    return STATUS_SUCCESS;
}

NTSTATUS RtlAnsiStringToUnicodeString(UNICODE_STRING* destination, const ANSI_STRING* source,
                                      BOOLEAN allocate) {
    std::u16string wide = kyt::host::AnsiToUtf16(std::string_view(source->Buffer, source->Length));
    // Only the allocating form is supported. The limit keeps the byte counts within a USHORT:
    // 0x7FFE units need 0xFFFE bytes with the terminator, while one unit more would wrap to 0.
    if (!allocate || wide.size() > 0x7FFE)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS status = Fake().Failure("RtlAnsiStringToUnicodeString");
    if (status != STATUS_SUCCESS)
        return status;
    destination->Buffer = new WCHAR[wide.size() + 1];
    std::memcpy(destination->Buffer, wide.c_str(), (wide.size() + 1) * 2);
    destination->Length = static_cast<USHORT>(wide.size() * 2);
    destination->MaximumLength = static_cast<USHORT>(wide.size() * 2 + 2);
    ++Fake().unicodeLive;
    return STATUS_SUCCESS;
}

// Only for strings converted with allocate set, since the buffer goes to delete and ansiLive drops
// by one.
void RtlFreeAnsiString(ANSI_STRING* text) {
    delete[] text->Buffer;
    text->Buffer = nullptr;
    --Fake().ansiLive;
}

void RtlFreeUnicodeString(UNICODE_STRING* text) {
    delete[] text->Buffer;
    text->Buffer = nullptr;
    --Fake().unicodeLive;
}

ULONG DbgPrint(const char* format, ...) {
    // Longer output is cut to 1023 characters and a terminator.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Fake().debugLines.emplace_back(line);
    return 0;
}

long KytGuardedCopy(void* to, const void* from, size_t bytes) {
    // Both ranges are half-open, so ranges that merely touch do not overlap. With a faulting range
    // of 8 bytes at 104, a 4-byte access at 100 passes and one at 101 faults.
    auto inside = [](const void* p, size_t n, const std::pair<const void*, size_t>& r) {
        auto a = reinterpret_cast<uintptr_t>(p);
        auto b = reinterpret_cast<uintptr_t>(r.first);
        return a < b + r.second && b < a + n;
    };
    for (const auto& range : Fake().faultingRanges) {
        // The check covers source and destination before a byte moves, so a faulting copy leaves
        // the destination unchanged. The value returned is the access violation status.
        if (inside(to, bytes, range) || inside(from, bytes, range))
            return static_cast<long>(0xC0000005u);
    }
    std::memcpy(to, from, bytes);
    return 0;
}

}  // extern "C"
