/*
 * Plays the kernel for the driver core with plain host objects: a process table, a list of
 * existing files, shared mutexes and malloc. The scenario fills the tables, and the core's calls
 * read them through the overrides. No real process is touched: a termination is only recorded, and
 * TakeTerminated hands it to the caller afterwards.
 */
#include "tools/kyttool/scenario_kernel.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/text.h"
#include "tools/scenario/scenario_text.h"

namespace kyt::tool::scenario {
namespace {

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes outside A to Z must match exactly, and different lengths never match.
bool EqualFoldingAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

}  // namespace

void ScenarioKernel::AddProcess(uint32_t processId, FakeProcess process) {
    process.id = processId;
    // The key and the id inside the entry stay equal, and a second process with the same id
    // replaces the first.
    processes_[processId] = std::move(process);
}

void ScenarioKernel::AddExistingFile(std::string ansiPath) {
    existing_.push_back(std::move(ansiPath));
}

bool ScenarioKernel::TakeTerminated(uint32_t* processId, int32_t* exitStatus) {
    // The flag is cleared so that each termination is reported once. The id and status are written
    // even when the result is false, so they mean something only when it is true.
    const bool terminated = terminated_;
    *processId = terminatedId_;
    *exitStatus = terminatedStatus_;
    terminated_ = false;
    return terminated;
}

void* ScenarioKernel::Allocate(core::PoolType, size_t bytes, uint32_t) {
    // malloc(0) may return null, which the core could not tell from a failed allocation, so at
    // least one byte is requested.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void ScenarioKernel::Free(void* block, uint32_t) {
    std::free(block);
}

bool ScenarioKernel::TryAcquireShared(core::LockId lock) {
    // A lock that is not free gives false at once instead of waiting, and the count rises only
    // after success.
    if (!locks_[static_cast<size_t>(lock)].try_lock_shared())
        return false;
    ++held_[static_cast<size_t>(lock)];
    return true;
}

void ScenarioKernel::ReleaseShared(core::LockId lock) {
    --held_[static_cast<size_t>(lock)];
    locks_[static_cast<size_t>(lock)].unlock_shared();
}

void ScenarioKernel::AcquireExclusive(core::LockId lock) {
    // The calling thread must not hold this lock already, in either mode; locking it again is
    // undefined.
    locks_[static_cast<size_t>(lock)].lock();
    ++held_[static_cast<size_t>(lock)];
}

void ScenarioKernel::ReleaseExclusive(core::LockId lock) {
    --held_[static_cast<size_t>(lock)];
    locks_[static_cast<size_t>(lock)].unlock();
}

// A scenario makes its calls one at a time from one thread.
bool ScenarioKernel::HeldByCurrentThread(core::LockId lock) {
    // Shared and exclusive holds share one counter, so either kind counts as held.
    return held_[static_cast<size_t>(lock)] > 0;
}

FakeProcess* ScenarioKernel::Find(uintptr_t processId) {
    const auto it = processes_.find(static_cast<uint32_t>(processId));
    // The table key has 32 bits. An id such as 0x100000004 would be cut to 4 and find the wrong
    // entry, so the full id is compared again.
    return it == processes_.end() || it->first != processId ? nullptr : &it->second;
}

// A pid without a process line has no process object, hence no name.
const char* ScenarioKernel::CurrentProcessNameField() {
    const FakeProcess* process = Find(currentId_);
    return process ? process->shortName.c_str() : nullptr;
}

bool ScenarioKernel::GetProcessImagePath(uintptr_t processId, core::WideText* path) {
    const FakeProcess* process = Find(processId);
    if (!process)
        return false;
    // The path is lent from the table, not copied, and its length counts UTF-16 units, not bytes.
    path->units = process->imagePath.data();
    path->length = static_cast<uint32_t>(process->imagePath.size());
    return true;
}

// The units belong to the process table, which no core call changes.
void ScenarioKernel::ReleaseProcessImagePath(core::WideText* path) {
    path->units = nullptr;
    path->length = 0;
}

bool ScenarioKernel::ProcessIsAdministrator(uintptr_t processId) {
    const FakeProcess* process = Find(processId);
    return process != nullptr && process->administrator;
}

bool ScenarioKernel::WideToAnsi(core::WideText text, char* out, uint32_t capacity,
                                uint32_t* written) {
    const std::string ansi = kyt::WideToAnsi(std::u16string_view(text.units, text.length));
    // Text that does not fit is refused whole, with out and written unchanged. No closing zero is
    // added, so the caller must go by written.
    if (ansi.size() > capacity)
        return false;
    std::memcpy(out, ansi.data(), ansi.size());
    *written = static_cast<uint32_t>(ansi.size());
    return true;
}

// Windows file systems ignore letter case; ASCII folding is enough here. The files of
// `exists` lines are what lies below the filter, on every volume.
bool ScenarioKernel::FileExists(void*, core::Text path) {
    const std::string_view wanted(path.bytes, path.length);
    for (const std::string& file : existing_) {
        if (EqualFoldingAscii(file, wanted))
            return true;
    }
    return false;
}

// The handle is the address of the table entry, so it is valid only while that entry stays, and
// CloseProcess has nothing to free.
bool ScenarioKernel::OpenProcess(uintptr_t processId, core::ProcessHandle* handle) {
    FakeProcess* process = Find(processId);
    if (!process)
        return false;
    *handle = process;
    return true;
}

void ScenarioKernel::TerminateProcess(core::ProcessHandle handle, int32_t exitStatus) {
    auto* process = static_cast<FakeProcess*>(handle);
    // The process stays in the table. A second termination before TakeTerminated overwrites the
    // first.
    terminatedId_ = process->id;
    terminatedStatus_ = exitStatus;
    terminated_ = true;
}

void ScenarioKernel::CloseProcess(core::ProcessHandle) {}

uint32_t ScenarioKernel::CopyFromCaller(void* to, const void* from, size_t bytes) {
    // memcpy must not get null pointers even for zero bytes, so an empty copy skips it. The result
    // 0 reports success, here and in the two calls below.
    if (bytes > 0)
        std::memcpy(to, from, bytes);
    return 0;
}

uint32_t ScenarioKernel::CopyToCaller(void* to, const void* from, size_t bytes) {
    if (bytes > 0)
        std::memcpy(to, from, bytes);
    return 0;
}

uint32_t ScenarioKernel::ZeroCaller(void* to, size_t bytes) {
    if (bytes > 0)
        std::memset(to, 0, bytes);
    return 0;
}

// Debugger output goes to stderr, so stdout keeps exactly the command results.
void ScenarioKernel::DebugPrint(const char* text) {
    std::string line = AnsiToUtf8(text);
    // Line ends are stripped so that the one added below is the only one: "denied\r\n" becomes
    // "trace: denied".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    trace_ << "trace: " << line << "\n";
}

}  // namespace kyt::tool::scenario
