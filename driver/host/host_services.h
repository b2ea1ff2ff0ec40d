// The core's KernelServices over Linux: heap memory, writer-preferring pthread
// reader-writer locks (a shared try fails while a replacement waits, so a check passes
// rather than starving it), local time, the requesting process of the serving thread,
// image paths and effective uids from /proc, code page 936, and the existence test on the
// drives' lower directories. Caller buffers are this process's own (the port server copied
// them in).
#pragma once

#include <pthread.h>

#include <atomic>
#include <vector>

#include "driver/core/services.h"
#include "driver/host/device_paths.h"

namespace kyt::hostdrv {

class HostKernelServices final : public core::KernelServices {
  public:
    HostKernelServices();
    ~HostKernelServices();
    HostKernelServices(const HostKernelServices&) = delete;
    HostKernelServices& operator=(const HostKernelServices&) = delete;

    // The drives image paths are named on; set before mounting.
    void SetDrives(const std::vector<AttachedDrive>* drives) { drives_ = drives; }
    // Tests: the next `count` allocations succeed, then every one fails (-1: no limit).
    void LimitAllocations(long count) { allocationsLeft_.store(count); }

    // Whether CopyToCaller or ZeroCaller ran on this thread since the last reset.
    static void ResetOutputTouched();
    static bool OutputTouched();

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
    // volumeContext: the request's RequestPlace (null: nothing exists).
    bool FileExists(void* volumeContext, core::Text path) override;
    bool OpenProcess(uintptr_t processId, core::ProcessHandle* handle) override;
    void TerminateProcess(core::ProcessHandle handle, int32_t exitStatus) override;
    void CloseProcess(core::ProcessHandle handle) override;
    void CloseClientPort(void* clientPort) override;
    uint32_t CopyFromCaller(void* to, const void* from, size_t bytes) override;
    uint32_t CopyToCaller(void* to, const void* from, size_t bytes) override;
    uint32_t ZeroCaller(void* to, size_t bytes) override;
    void DebugPrint(const char* text) override;

  private:
    pthread_rwlock_t* Lock(core::LockId lock);

    pthread_rwlock_t locks_[3];
    const std::vector<AttachedDrive>* drives_ = nullptr;
    std::atomic<long> allocationsLeft_{-1};
};

}  // namespace kyt::hostdrv
