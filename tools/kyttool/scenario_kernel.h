// The kernel services the scenario runner gives the driver core: a process
// table filled by `process` lines, the files of `exists` lines, the clock of
// `clock` lines, and the current process of the call being made.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <ostream>
#include <shared_mutex>
#include <string>
#include <vector>

#include "driver/core/services.h"

namespace kyt::tool::scenario {

struct FakeProcess {
    uint32_t id = 0;            // set by AddProcess
    std::string shortName;      // code page 936, as the process object holds it
    std::u16string imagePath;   // device form
    bool administrator = true;  // runs with administrator rights
};

class ScenarioKernel final : public core::KernelServices {
  public:
    explicit ScenarioKernel(std::ostream& trace) : trace_(trace) {}

    void AddProcess(uint32_t processId, FakeProcess process);
    void AddExistingFile(std::string ansiPath);
    void SetTime(core::TimeOfDay time) { time_ = time; }
    // The process whose thread makes the next core call.
    void SetCurrentProcess(uint32_t processId) { currentId_ = processId; }
    // Whether TerminateProcess ended a process since the last call: its id and status.
    bool TakeTerminated(uint32_t* processId, int32_t* exitStatus);

    void* Allocate(core::PoolType type, size_t bytes, uint32_t tag) override;
    void Free(void* block, uint32_t tag) override;
    bool TryAcquireShared(core::LockId lock) override;
    void ReleaseShared(core::LockId lock) override;
    void AcquireExclusive(core::LockId lock) override;
    void ReleaseExclusive(core::LockId lock) override;
    bool HeldByCurrentThread(core::LockId lock) override;
    core::TimeOfDay LocalTime() override { return time_; }
    uintptr_t CurrentProcessId() override { return currentId_; }
    const char* CurrentProcessNameField() override;
    bool GetProcessImagePath(uintptr_t processId, core::WideText* path) override;
    void ReleaseProcessImagePath(core::WideText* path) override;
    bool ProcessIsAdministrator(uintptr_t processId) override;
    bool WideToAnsi(core::WideText text, char* out, uint32_t capacity, uint32_t* written) override;
    bool FileExists(void* volumeContext, core::Text path) override;
    bool OpenProcess(uintptr_t processId, core::ProcessHandle* handle) override;
    void TerminateProcess(core::ProcessHandle handle, int32_t exitStatus) override;
    void CloseProcess(core::ProcessHandle handle) override;
    void CloseClientPort(void*) override {}
    uint32_t CopyFromCaller(void* to, const void* from, size_t bytes) override;
    uint32_t CopyToCaller(void* to, const void* from, size_t bytes) override;
    uint32_t ZeroCaller(void* to, size_t bytes) override;
    void DebugPrint(const char* text) override;

  private:
    FakeProcess* Find(uintptr_t processId);

    std::ostream& trace_;
    std::map<uint32_t, FakeProcess> processes_;
    std::vector<std::string> existing_;
    core::TimeOfDay time_{0, 0, 0};
    uint32_t currentId_ = 0;
    bool terminated_ = false;
    uint32_t terminatedId_ = 0;
    int32_t terminatedStatus_ = 0;
    std::shared_mutex locks_[3];
    std::atomic<int> held_[3] = {};  // acquisitions, all on the one calling thread
};

}  // namespace kyt::tool::scenario
