// The kernel services under the decision core when it is asked one question outside
// the driver: two processes (the asking one and, for exec, the one it launches), no
// files below the filter, and one thread, so the locks only count.
#pragma once

#include <cstdint>
#include <string>

#include "driver/core/services.h"

namespace kyt::admin {

struct CheckProcess {
    uint32_t id = 0;
    std::string shortName;     // code page 936
    std::u16string imagePath;  // device form
};

class CheckKernel final : public core::KernelServices {
  public:
    CheckKernel(CheckProcess asking, CheckProcess launched);

    void SetCurrentProcess(uint32_t id) { current_ = id; }
    bool Terminated(uint32_t id) const { return terminated_ && terminatedId_ == id; }

    void* Allocate(core::PoolType type, size_t bytes, uint32_t tag) override;
    void Free(void* block, uint32_t tag) override;
    bool TryAcquireShared(core::LockId lock) override;
    void ReleaseShared(core::LockId lock) override;
    void AcquireExclusive(core::LockId lock) override;
    void ReleaseExclusive(core::LockId lock) override;
    bool HeldByCurrentThread(core::LockId lock) override;
    core::TimeOfDay LocalTime() override { return {12, 0, 0}; }
    uintptr_t CurrentProcessId() override { return current_; }
    const char* CurrentProcessNameField() override;
    bool GetProcessImagePath(uintptr_t processId, core::WideText* path) override;
    void ReleaseProcessImagePath(core::WideText* path) override;
    // The asking program runs as the installation runs its own programs.
    bool ProcessIsAdministrator(uintptr_t) override { return true; }
    bool WideToAnsi(core::WideText text, char* out, uint32_t capacity, uint32_t* written) override;
    bool FileExists(void*, core::Text) override { return false; }
    bool OpenProcess(uintptr_t processId, core::ProcessHandle* handle) override;
    void TerminateProcess(core::ProcessHandle handle, int32_t exitStatus) override;
    void CloseProcess(core::ProcessHandle) override {}
    void CloseClientPort(void*) override {}
    uint32_t CopyFromCaller(void* to, const void* from, size_t bytes) override;
    uint32_t CopyToCaller(void* to, const void* from, size_t bytes) override;
    uint32_t ZeroCaller(void* to, size_t bytes) override;
    void DebugPrint(const char*) override {}

  private:
    CheckProcess* Find(uintptr_t id);

    CheckProcess processes_[2];
    uint32_t current_ = 0;
    bool terminated_ = false;
    uint32_t terminatedId_ = 0;
    int held_[3] = {};
};

}  // namespace kyt::admin
