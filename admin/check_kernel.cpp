/*
 * Stands in for the kernel with plain memory and a table of two processes, so the decision core
 * can run in an ordinary program. The caller sets the current process before asking; name and
 * image lookups then go through Find. Termination ends nothing: it is noted, and the caller reads
 * it back through Terminated.
 */
#include "admin/check_kernel.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/text.h"

namespace kyt::admin {

CheckKernel::CheckKernel(CheckProcess asking, CheckProcess launched)
    : processes_{std::move(asking), std::move(launched)} {}

void* CheckKernel::Allocate(core::PoolType, size_t bytes, uint32_t) {
    // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
    // requested.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void CheckKernel::Free(void* block, uint32_t) {
    std::free(block);
}

bool CheckKernel::TryAcquireShared(core::LockId lock) {
    ++held_[static_cast<size_t>(lock)];
    return true;
}

void CheckKernel::ReleaseShared(core::LockId lock) {
    --held_[static_cast<size_t>(lock)];
}

void CheckKernel::AcquireExclusive(core::LockId lock) {
    ++held_[static_cast<size_t>(lock)];
}

void CheckKernel::ReleaseExclusive(core::LockId lock) {
    --held_[static_cast<size_t>(lock)];
}

bool CheckKernel::HeldByCurrentThread(core::LockId lock) {
    // Shared and exclusive holds go into the same count, so either kind answers true.
    return held_[static_cast<size_t>(lock)] > 0;
}

CheckProcess* CheckKernel::Find(uintptr_t id) {
    for (CheckProcess& p : processes_) {
        // Zero is the id before SetCurrentProcess and that of an unfilled entry; without this test
        // the two would match.
        if (p.id != 0 && p.id == id)
            return &p;
    }
    return nullptr;
}

const char* CheckKernel::CurrentProcessNameField() {
    const CheckProcess* p = Find(current_);
    return p ? p->shortName.c_str() : nullptr;
}

bool CheckKernel::GetProcessImagePath(uintptr_t processId, core::WideText* path) {
    const CheckProcess* p = Find(processId);
    if (!p)
        return false;
    // The path is lent from the process table, not copied, so releasing it only clears the view.
    path->units = p->imagePath.data();
    path->length = static_cast<uint32_t>(p->imagePath.size());
    return true;
}

void CheckKernel::ReleaseProcessImagePath(core::WideText* path) {
    path->units = nullptr;
    path->length = 0;
}

bool CheckKernel::WideToAnsi(core::WideText text, char* out, uint32_t capacity, uint32_t* written) {
    const std::string ansi = kyt::WideToAnsi(std::u16string_view(text.units, text.length));
    // Text that does not fit fails before out is touched; it is never cut short. No terminating
    // zero is added.
    if (ansi.size() > capacity)
        return false;
    std::memcpy(out, ansi.data(), ansi.size());
    *written = static_cast<uint32_t>(ansi.size());
    return true;
}

bool CheckKernel::OpenProcess(uintptr_t processId, core::ProcessHandle* handle) {
    CheckProcess* p = Find(processId);
    *handle = p;
    return p != nullptr;
}

void CheckKernel::TerminateProcess(core::ProcessHandle handle, int32_t) {
    terminated_ = true;
    terminatedId_ = static_cast<CheckProcess*>(handle)->id;
}

uint32_t CheckKernel::CopyFromCaller(void* to, const void* from, size_t bytes) {
    if (bytes > 0)
        std::memcpy(to, from, bytes);
    return 0;
}

uint32_t CheckKernel::CopyToCaller(void* to, const void* from, size_t bytes) {
    if (bytes > 0)
        std::memcpy(to, from, bytes);
    return 0;
}

uint32_t CheckKernel::ZeroCaller(void* to, size_t bytes) {
    if (bytes > 0)
        std::memset(to, 0, bytes);
    return 0;
}

}  // namespace kyt::admin
