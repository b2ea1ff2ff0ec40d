// The kernel model's state: processes and their threads, the current level,
// ERESOURCEs, handles, notify routines, the clock and the pool's accounting.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kyt::kernelrun {

struct KernelVersion {
    uint32_t major = 10;
    uint32_t minor = 0;
    uint32_t build = 19045;
};

struct ProcessState {
    uint32_t id = 0;
    std::string shortName;     // code page 936, as the process object keeps it
    std::u16string imagePath;  // device form
    uint64_t object = 0;       // the EPROCESS-like block; 0: the process has none
    bool terminated = false;
    int32_t exitStatus = 0;
    // Its primary token holds the Administrators group enabled (LocalSystem, an
    // elevated administrator); token: that token's block, 0 until first asked.
    bool administrator = true;
    uint64_t token = 0;
};

enum class ObjectKind : uint8_t { kProcess, kToken };

// References the driver took on kernel objects and owes back.
struct ObjectReference {
    ObjectKind kind = ObjectKind::kProcess;
    uint32_t processId = 0;
    int count = 0;
    uint64_t takenAt = 0;  // the first one's call site
};

struct ThreadState {
    uint32_t id = 0;
    uint32_t processId = 0;
    uint64_t object = 0;  // ETHREAD-like block
    int criticalRegion = 0;
    uint64_t topLevelIrp = 0;
    uint32_t attachedProcess = 0;  // KeStackAttachProcess'd to it; 0: none
};

// A handle in a user process's own table (a directory the process opened).
struct UserHandle {
    uint32_t processId = 0;
    std::u16string path;  // full device path
};

struct ResourceState {
    uint32_t exclusiveOwner = 0;  // thread id, 0: none
    int exclusiveCount = 0;
    std::map<uint32_t, int> shared;  // thread id -> holds
    uint64_t initializedAt = 0;
};

enum class HandleKind : uint8_t { kProcess, kFile };

struct HandleState {
    HandleKind kind = HandleKind::kProcess;
    uint32_t processId = 0;     // the process opened, for process handles
    uint32_t ownerProcess = 0;  // whose table holds a user handle
    uint32_t access = 0;
    bool kernel = false;
    uint64_t openedAt = 0;
    std::u16string fileName;  // file handles
};

struct PoolStats {
    uint64_t bytes = 0;  // driver-owned, live
    uint64_t peak = 0;
    uint64_t blocks = 0;
    uint64_t allocations = 0;
};

// Where an exception handler asked execution to continue: x86_64 names the
// frame to unwind to, i686 the frame's registers directly.
struct UnwindRequest {
    bool set = false;
    uint64_t targetFrame = 0;
    uint64_t pc = 0;
    uint64_t returnValue = 0;
    uint64_t bp = 0;
    uint64_t sp = 0;
};

struct KernelState {
    KernelVersion version;
    uint32_t nameOffset = 0;  // of the short name in the process object
    std::map<uint32_t, ProcessState> processes;
    std::map<uint32_t, ThreadState> threads;
    uint32_t currentThread = 0;
    uint8_t irql = 0;
    std::map<uint64_t, ResourceState> resources;
    std::map<uint64_t, HandleState> handles;
    std::map<uint64_t, ObjectReference> references;  // by object address
    uint64_t nextHandle = 0x100;
    std::vector<uint64_t> notifyRoutines;
    std::vector<std::pair<uint32_t, int32_t>> terminations;
    int64_t systemTime = 0;         // 100 ns since 1601, UTC
    int64_t timeZoneBias = 0;       // system - local
    std::set<uint64_t> rtlStrings;  // buffers the Rtl routines allocated
    std::map<uint64_t, UserHandle> userHandles;
    uint64_t nextUserHandle = 0x40;
    bool allowExecutablePool = false;  // NonPagedPool on Windows 8 and later
    PoolStats pool;
    UnwindRequest unwind;
    uint64_t pcr = 0;         // i686: the processor control region FS points at
    uint64_t nextObject = 0;  // next free page of the object region
    uint64_t driverObject = 0;
};

}  // namespace kyt::kernelrun
