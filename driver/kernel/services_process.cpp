// The current process, image paths and the launch guard's process control.
#include "driver/core/bytes.h"
#include "driver/kernel/kernel_services.h"
#include "driver/kernel/layer.h"
#include "driver/kernel/process_token.h"

namespace kyt::kernel {
namespace {

// Answers who the current process is, turns a process id into its image path, and opens,
// terminates and closes a process for the launch guard. A path lookup opens the process, asks for
// the size, fills a pool block of that size and hands out the block itself as the path. A path
// that was found must therefore go back through ReleaseProcessImagePath, and a handle from
// OpenProcess belongs to the caller until CloseProcess.
constexpr ULONG kMaxImageQuery = 0x10000 + sizeof(UNICODE_STRING);

// The query puts a UNICODE_STRING at the start of the buffer and its units
// after it; the units are moved to the start so the block is the path.
bool TakeUnits(void* block, ULONG size, core::WideText* path) {
    const auto* header = static_cast<const UNICODE_STRING*>(block);
    uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    uintptr_t units = reinterpret_cast<uintptr_t>(header->Buffer);
    ULONG length = header->Length;
    // The units must start past the header and inside the block, and the length must fit in what
    // is left. The start is checked first so that the subtraction cannot wrap: with a size of 60
    // and units at begin + 16, up to 44 bytes pass.
    if (units < begin + sizeof(UNICODE_STRING) || units > begin + size ||
        length > begin + size - units) {
        return false;
    }
    // Source and destination overlap once the path is longer than the header, so this has to be a
    // move. It overwrites the header, which is why the length was read out before.
    __builtin_memmove(block, header->Buffer, length);
    *path = core::WideText{static_cast<const char16_t*>(block), length / 2};
    return true;
}

bool QueryImagePath(HANDLE process, core::WideText* path) {
    ULONG needed = 0;
    NTSTATUS status = ZwQueryInformationProcess(process, ProcessImageFileName, nullptr, 0, &needed);
    if (status != STATUS_INFO_LENGTH_MISMATCH || needed < sizeof(UNICODE_STRING) ||
        needed > kMaxImageQuery) {
        return false;
    }
    void* block = ExAllocatePoolWithTag(NonPagedType(), needed, kImagePathTag);
    if (block == nullptr)
        return false;
    ULONG size = needed;
    status = ZwQueryInformationProcess(process, ProcessImageFileName, block, size, &needed);
    if (NT_SUCCESS(status) && TakeUnits(block, size, path))
        return true;
    ExFreePoolWithTag(block, kImagePathTag);
    return false;
}

}  // namespace

// The process is named by its id alone, without an object name or a thread id. OBJ_KERNEL_HANDLE
// keeps the handle out of the handle table of whichever process the caller happens to run in.
bool OpenProcessHandle(uintptr_t processId, ACCESS_MASK access, HANDLE* handle) {
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, nullptr,
                                 OBJ_KERNEL_HANDLE,         nullptr, nullptr};
    CLIENT_ID client{reinterpret_cast<HANDLE>(processId), nullptr};
    *handle = nullptr;
    return ZwOpenProcess(handle, access, &attributes, &client) == STATUS_SUCCESS;
}

// The id of the process whose short name CurrentProcessNameField gives: a thread
// attached to another process's address space runs in that one.
uintptr_t NtKernelServices::CurrentProcessId() {
    PEPROCESS process = IoGetCurrentProcess();
    return reinterpret_cast<uintptr_t>(process != nullptr ? PsGetProcessId(process)
                                                          : PsGetCurrentProcessId());
}

// The pointer leads into the process object itself, so it must not outlive that process. An offset
// of 0 means there is no name field to point at.
const char* NtKernelServices::CurrentProcessNameField() {
    int32_t offset = Layer().processNameOffset;
    const char* process = reinterpret_cast<const char*>(IoGetCurrentProcess());
    if (offset == 0 || process == nullptr)
        return nullptr;
    return process + offset;
}

// Asked of the process once, at PASSIVE_LEVEL (the process routines allow no
// other), and kept until the process ends.
bool NtKernelServices::GetProcessImagePath(uintptr_t processId, core::WideText* path) {
    *path = core::WideText{nullptr, 0};
    if (FindCachedImage(Layer(), processId, path))
        return true;
    if (CurrentIrql() != PASSIVE_LEVEL)
        return false;
    HANDLE process = nullptr;
    if (!OpenProcessHandle(processId, PROCESS_QUERY_INFORMATION, &process))
        return false;
    bool found = QueryImagePath(process, path);
    ZwClose(process);
    if (found)
        CacheImage(Layer(), processId, *path);
    return found;
}

// Freeing path->units works because TakeUnits moved the units to the start of the pool block. The
// reset to null makes a second call do nothing.
void NtKernelServices::ReleaseProcessImagePath(core::WideText* path) {
    if (path->units != nullptr)
        ExFreePoolWithTag(const_cast<char16_t*>(path->units), kImagePathTag);
    *path = core::WideText{nullptr, 0};
}

bool NtKernelServices::ProcessIsAdministrator(uintptr_t processId) {
    return kyt::kernel::ProcessIsAdministrator(Layer(), processId);
}

bool NtKernelServices::OpenProcess(uintptr_t processId, core::ProcessHandle* handle) {
    return OpenProcessHandle(processId, PROCESS_ALL_ACCESS, handle);
}

void NtKernelServices::TerminateProcess(core::ProcessHandle handle, int32_t exitStatus) {
    ZwTerminateProcess(handle, exitStatus);
}

void NtKernelServices::CloseProcess(core::ProcessHandle handle) {
    ZwClose(handle);
}

}  // namespace kyt::kernel
