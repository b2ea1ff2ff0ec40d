// Test double of the kernel services: heap memory with counting and injected
// failures, real reader-writer locks, a settable clock and process table.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "driver/core/core.h"

namespace kyt::core::test {

inline constexpr uint32_t kStatusAccessViolation = 0xC0000005u;

class FakeServices final : public KernelServices {
  public:
    FakeServices() = default;
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;
    virtual ~FakeServices() = default;

    // ---- memory ----
    void* Allocate(PoolType type, size_t bytes, uint32_t tag) override {
        if (duringAllocate)
            duringAllocate(type, bytes);
        std::lock_guard<std::mutex> lock(memoryMutex_);
        ++allocationCalls_;
        if (failAfter_ >= 0 && allocationCalls_ > failAfter_)
            return nullptr;
        if (failAt_ > 0 && allocationCalls_ == failAt_)
            return nullptr;
        void* p = ::operator new(bytes == 0 ? 1 : bytes);
        if (poisonAllocations)
            std::memset(p, 0xA5, bytes);  // the core zeroes what it needs
        live_[p] = Block{tag, type, bytes};
        liveBytes_[static_cast<int>(type)] += bytes;
        size_t& peak = peakBytes_[static_cast<int>(type)];
        peak = std::max(peak, liveBytes_[static_cast<int>(type)]);
        return p;
    }
    void Free(void* block, uint32_t tag) override {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        auto it = live_.find(block);
        if (it == live_.end() || it->second.tag != tag)
            ++badFrees_;
        if (it != live_.end()) {
            liveBytes_[static_cast<int>(it->second.type)] -= it->second.bytes;
            live_.erase(it);
        }
        ::operator delete(block);
    }
    size_t LiveBlocks() {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        return live_.size();
    }
    int BadFrees() {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        return badFrees_;
    }
    // Allocation number n (1-based, counted from now) fails; or every one after n.
    void FailAllocationNumber(int n) {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        failAt_ = allocationCalls_ + n;
    }
    void FailAllocationsAfter(int n) {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        failAfter_ = allocationCalls_ + n;
    }
    void AllowAllocations() {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        failAfter_ = -1;
        failAt_ = 0;
    }
    bool poisonAllocations = true;
    // Bytes of each pool type in use now, and the most in use since ResetPeak.
    size_t LiveBytes(PoolType type) {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        return liveBytes_[static_cast<int>(type)];
    }
    size_t PeakBytes(PoolType type) {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        return peakBytes_[static_cast<int>(type)];
    }
    void ResetPeak() {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        peakBytes_[0] = liveBytes_[0];
        peakBytes_[1] = liveBytes_[1];
    }
    // Runs before every allocation, on the allocating thread (set before threads start).
    std::function<void(PoolType, size_t)> duringAllocate;
    int AllocationCalls() {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        return allocationCalls_;
    }

    // ---- locks ----
    // An exclusive wait on a lock this thread already holds would never end in
    // the kernel; here it is counted and skipped (its release is skipped too).
    bool TryAcquireShared(LockId id) override {
        if (!Lock(id).try_lock_shared())
            return false;
        ++Held(id).shared;
        return true;
    }
    void ReleaseShared(LockId id) override {
        --Held(id).shared;
        Lock(id).unlock_shared();
    }
    void AcquireExclusive(LockId id) override {
        HeldCount& held = Held(id);
        if (held.shared + held.exclusive + held.skipped > 0) {
            ++recursiveWaits;
            ++held.skipped;
            return;
        }
        if (beforeExclusiveWait)
            beforeExclusiveWait(id);
        Lock(id).lock();
        ++held.exclusive;
    }
    void ReleaseExclusive(LockId id) override {
        HeldCount& held = Held(id);
        if (held.skipped > 0) {
            --held.skipped;
            return;
        }
        --held.exclusive;
        Lock(id).unlock();
    }
    bool HeldByCurrentThread(LockId id) override {
        const HeldCount& held = Held(id);
        return held.shared + held.exclusive + held.skipped > 0;
    }
    std::shared_mutex& Lock(LockId id) { return locks_[static_cast<int>(id)]; }
    std::atomic<int> recursiveWaits{0};
    // Runs on the waiting thread before each exclusive wait (set before threads start).
    std::function<void(LockId)> beforeExclusiveWait;

    // ---- clock ----
    TimeOfDay LocalTime() override {
        return TimeOfDay{static_cast<uint16_t>(hour.load()), static_cast<uint16_t>(minute.load()),
                         static_cast<uint16_t>(second.load())};
    }
    std::atomic<int> hour{9}, minute{5}, second{7};

    // ---- current process ----
    uintptr_t CurrentProcessId() override { return currentPid; }
    const char* CurrentProcessNameField() override {
        if (duringNameQuery) {
            // Runs once, as a page fault taken inside a check would run file I/O.
            std::function<void()> hook = std::move(duringNameQuery);
            duringNameQuery = nullptr;
            hook();
        }
        return hasCurrentProcess ? currentName.c_str() : nullptr;
    }
    std::function<void()> duringNameQuery;
    uintptr_t currentPid = 1234;
    std::string currentName = "php-cgi.exe";
    bool hasCurrentProcess = true;

    // ---- process images (UTF-16 built from ASCII) ----
    void SetImage(uintptr_t pid, const std::string& path) {
        images_[pid] = std::u16string(path.begin(), path.end());
    }
    void SetWideImage(uintptr_t pid, const std::u16string& path) { images_[pid] = path; }
    bool GetProcessImagePath(uintptr_t pid, WideText* path) override {
        ++imageQueries;
        auto it = images_.find(pid);
        if (it == images_.end())
            return false;
        path->units = it->second.data();
        path->length = static_cast<uint32_t>(it->second.size());
        return true;
    }
    void ReleaseProcessImagePath(WideText* path) override {
        path->units = nullptr;
        path->length = 0;
    }
    std::atomic<int> imageQueries{0};
    // Processes without administrator rights; every other one has them.
    bool ProcessIsAdministrator(uintptr_t pid) override {
        std::lock_guard<std::mutex> lock(processMutex_);
        return ordinaryAccounts.count(pid) == 0;
    }
    std::set<uintptr_t> ordinaryAccounts;

    // ASCII passes through, everything else becomes '?'.
    bool WideToAnsi(WideText text, char* out, uint32_t capacity, uint32_t* written) override {
        *written = 0;
        if (text.length > capacity)
            return false;
        for (uint32_t i = 0; i < text.length; ++i) {
            char16_t u = text.units[i];
            out[i] = u < 0x80 ? static_cast<char>(u) : '?';
        }
        *written = text.length;
        return true;
    }

    // ---- files ----
    // Answered from `existing` when asked on lowerVolume, the volume below the
    // filter. Asked on any other, the test would pass through the filter itself:
    // throughFilter (when set) says whether the filter refuses it, and a refused
    // open looks like a missing file.
    bool FileExists(void* volumeContext, Text path) override {
        std::string name(path.bytes, path.length);
        if (volumeContext != lowerVolume && throughFilter && throughFilter(name))
            return false;
        std::lock_guard<std::mutex> lock(processMutex_);
        ++existenceQueries;
        return existing.count(name) != 0;
    }
    std::set<std::string> existing;
    int existenceQueries = 0;
    void* lowerVolume = nullptr;
    std::function<bool(const std::string&)> throughFilter;

    // ---- processes ----
    bool OpenProcess(uintptr_t pid, ProcessHandle* handle) override {
        std::lock_guard<std::mutex> lock(processMutex_);
        if (unopenable.count(pid) != 0)
            return false;
        *handle = reinterpret_cast<ProcessHandle>(pid);
        ++openHandles;
        return true;
    }
    void TerminateProcess(ProcessHandle handle, int32_t exitStatus) override {
        std::lock_guard<std::mutex> lock(processMutex_);
        terminated.emplace_back(reinterpret_cast<uintptr_t>(handle), exitStatus);
    }
    void CloseProcess(ProcessHandle) override {
        std::lock_guard<std::mutex> lock(processMutex_);
        --openHandles;
    }
    std::set<uintptr_t> unopenable;
    std::vector<std::pair<uintptr_t, int32_t>> terminated;
    int openHandles = 0;

    // ---- port ----
    void CloseClientPort(void* port) override { closedPorts.push_back(port); }
    std::vector<void*> closedPorts;

    // ---- caller buffers: bytes inside [faultBegin, faultEnd) fault ----
    uint32_t CopyFromCaller(void* to, const void* from, size_t bytes) override {
        if (duringCopyFromCaller) {
            // Runs once, as a page fault on the sender's buffer would run file I/O.
            std::function<void()> hook = std::move(duringCopyFromCaller);
            duringCopyFromCaller = nullptr;
            hook();
        }
        return Copy(to, from, bytes, from);
    }
    uint32_t CopyToCaller(void* to, const void* from, size_t bytes) override {
        return Copy(to, from, bytes, to);
    }
    uint32_t ZeroCaller(void* to, size_t bytes) override {
        if (Faults(to, bytes))
            return kStatusAccessViolation;
        std::memset(to, 0, bytes);
        return 0;
    }
    const void* faultBegin = nullptr;
    const void* faultEnd = nullptr;
    std::function<void()> duringCopyFromCaller;

    // ---- debugger output ----
    void DebugPrint(const char* text) override {
        std::lock_guard<std::mutex> lock(processMutex_);
        debugLines.emplace_back(text);
    }
    std::vector<std::string> debugLines;

  private:
    bool Faults(const void* p, size_t bytes) const {
        auto* b = static_cast<const uint8_t*>(p);
        auto* fb = static_cast<const uint8_t*>(faultBegin);
        auto* fe = static_cast<const uint8_t*>(faultEnd);
        return fb != nullptr && b < fe && b + bytes > fb;
    }
    uint32_t Copy(void* to, const void* from, size_t bytes, const void* caller) {
        if (Faults(caller, bytes)) {
            std::memcpy(to, from, bytes / 2);  // partial, as a real fault would leave it
            return kStatusAccessViolation;
        }
        std::memcpy(to, from, bytes);
        return 0;
    }

    std::mutex memoryMutex_;
    std::mutex processMutex_;  // process, file and trace bookkeeping
    struct Block {
        uint32_t tag;
        PoolType type;
        size_t bytes;
    };
    std::map<void*, Block> live_;
    size_t liveBytes_[2] = {0, 0};
    size_t peakBytes_[2] = {0, 0};
    int allocationCalls_ = 0;
    int failAfter_ = -1;
    int failAt_ = 0;
    int badFrees_ = 0;
    std::shared_mutex locks_[3];
    struct HeldCount {
        int shared = 0;
        int exclusive = 0;
        int skipped = 0;
    };
    // This thread's holdings, per fake and lock.
    HeldCount& Held(LockId id) {
        thread_local std::map<std::pair<const void*, int>, HeldCount> held;
        return held[{this, static_cast<int>(id)}];
    }
    std::map<uintptr_t, std::u16string> images_;
};

}  // namespace kyt::core::test
