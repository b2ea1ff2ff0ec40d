// The core's KernelServices over the Windows kernel: pool memory, ERESOURCE
// locks, the clock, process queries, code page conversion, the existence test
// below the filter, process termination and fault-safe caller copies.
#pragma once

#include "driver/core/services.h"
#include "driver/kernel/api/kernel_api.h"

namespace kyt::kernel {

// Image-path buffers carry their own tag, as the core's strings carry theirs.
inline constexpr ULONG kImagePathTag = core::kImageQueryPoolTag;

class NtKernelServices final : public core::KernelServices {
  public:
    void* Allocate(core::PoolType type, size_t bytes, uint32_t tag) override;
    void Free(void* block, uint32_t tag) override;
    bool TryAcquireShared(core::LockId lock) override;
    void ReleaseShared(core::LockId lock) override;
    void AcquireExclusive(core::LockId lock) override;
    void ReleaseExclusive(core::LockId lock) override;
    bool HeldByCurrentThread(core::LockId lock) override;
    core::TimeOfDay LocalTime() override;
    uintptr_t CurrentProcessId() override;
    const char* CurrentProcessNameField() override;
    bool GetProcessImagePath(uintptr_t processId, core::WideText* path) override;
    void ReleaseProcessImagePath(core::WideText* path) override;
    bool ProcessIsAdministrator(uintptr_t processId) override;
    bool WideToAnsi(core::WideText text, char* out, uint32_t capacity, uint32_t* written) override;
    bool FileExists(void* volumeContext, core::Text path) override;
    bool OpenProcess(uintptr_t processId, core::ProcessHandle* handle) override;
    void TerminateProcess(core::ProcessHandle handle, int32_t exitStatus) override;
    void CloseProcess(core::ProcessHandle handle) override;
    void CloseClientPort(void* clientPort) override;
    uint32_t CopyFromCaller(void* to, const void* from, size_t bytes) override;
    uint32_t CopyToCaller(void* to, const void* from, size_t bytes) override;
    uint32_t ZeroCaller(void* to, size_t bytes) override;
    void DebugPrint(const char* text) override;
};

// A kernel handle (never one in the current process's table) to a process.
bool OpenProcessHandle(uintptr_t processId, ACCESS_MASK access, HANDLE* handle);

}  // namespace kyt::kernel
