// KernelServices of the host driver.
#include "driver/host/host_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "driver/host/caller.h"
#include "driver/host/lower_names.h"
#include "driver/host/proc_identity.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostdrv {
namespace {

// Per thread, so ResetOutputTouched, the copies and OutputTouched have to run on the same thread
// for the answer to mean anything; messages served on other threads do not disturb it.
thread_local bool outputTouched = false;
// Acquisitions this thread holds, per lock object (pthread locks cannot tell). A thread
// holds a few locks at most, so a small table scanned in place serves every lock call
// without an allocation.
struct HeldLock {
    // Keeps its old value after the count falls back to 0, so a slot is free when its count is 0,
    // whatever lock it still names.
    const void* lock;
    int count;
};
thread_local HeldLock heldLocks[16];

// Gives the calling thread's counter for a lock, claiming a free slot if it has none. The scan
// must pass free slots before settling on one: with A in slot 0 and B in slot 1, releasing A frees
// slot 0, and a lookup of B that stopped there would report 0 instead of B's count of 1.
int& HeldCount(const void* lock) {
    HeldLock* unused = nullptr;
    for (HeldLock& held : heldLocks) {
        if (held.lock == lock) {
            return held.count;
        }
        if (unused == nullptr && held.count == 0) {
            unused = &held;
        }
    }
    if (unused == nullptr) {
        std::abort();  // more locks held at once than the driver has
    }
    unused->lock = lock;
    // Only slots with count 0 are claimed, so a new entry starts at 0. A mere query leaves it at
    // 0, and the slot stays free for the next lock.
    return unused->count;
}

}  // namespace

HostKernelServices::HostKernelServices() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    // With glibc's default kind, readers keep getting in while a writer waits, so a steady flow of
    // checks could hold up AcquireExclusive for good.
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    for (pthread_rwlock_t& lock : locks_) {
        pthread_rwlock_init(&lock, &attributes);
    }
    pthread_rwlockattr_destroy(&attributes);
}

HostKernelServices::~HostKernelServices() {
    for (pthread_rwlock_t& lock : locks_) {
        pthread_rwlock_destroy(&lock);
    }
}

void HostKernelServices::ResetOutputTouched() {
    outputTouched = false;
}

bool HostKernelServices::OutputTouched() {
    return outputTouched;
}

// The limit counts down by compare-and-swap so that threads allocating at once cannot spend the
// same unit. With a limit of 2, two calls take it to 1 and 0 and the third gets null. A negative
// value skips the loop and is left as it is.
void* HostKernelServices::Allocate(core::PoolType, size_t bytes, uint32_t) {
    long left = allocationsLeft_.load();
    while (left >= 0) {
        if (left == 0) {
            return nullptr;
        }
        // On failure this reloads left with the current value, so the next turn checks again for 0
        // and for a limit that was lifted.
        if (allocationsLeft_.compare_exchange_weak(left, left - 1)) {
            break;
        }
    }
    // malloc(0) may return null, which the core could not tell from a failed allocation, so an
    // empty request asks for one byte.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void HostKernelServices::Free(void* block, uint32_t) {
    std::free(block);
}

pthread_rwlock_t* HostKernelServices::Lock(core::LockId lock) {
    return &locks_[static_cast<int>(lock)];
}

bool HostKernelServices::TryAcquireShared(core::LockId lock) {
    if (pthread_rwlock_tryrdlock(Lock(lock)) != 0) {
        return false;
    }
    // Counted only once the lock is really held; a failed try leaves the count alone and must not
    // be paired with ReleaseShared.
    ++HeldCount(Lock(lock));
    return true;
}

void HostKernelServices::ReleaseShared(core::LockId lock) {
    --HeldCount(Lock(lock));
    pthread_rwlock_unlock(Lock(lock));
}

void HostKernelServices::AcquireExclusive(core::LockId lock) {
    pthread_rwlock_wrlock(Lock(lock));
    ++HeldCount(Lock(lock));
}

void HostKernelServices::ReleaseExclusive(core::LockId lock) {
    --HeldCount(Lock(lock));
    pthread_rwlock_unlock(Lock(lock));
}

// True for a shared and for an exclusive hold alike, since both raise the same counter.
bool HostKernelServices::HeldByCurrentThread(core::LockId lock) {
    return HeldCount(Lock(lock)) > 0;
}

core::TimeOfDay HostKernelServices::LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return core::TimeOfDay{static_cast<uint16_t>(local.tm_hour),
                           static_cast<uint16_t>(local.tm_min),
                           static_cast<uint16_t>(local.tm_sec)};
}

// Gives the process (thread group) id, not the thread's. Outside a request there is no caller and
// the result is 0, which GetProcessImagePath turns down.
uintptr_t HostKernelServices::CurrentProcessId() {
    const Caller* caller = CurrentCaller();
    return caller == nullptr ? 0 : static_cast<uintptr_t>(caller->tgid);
}

const char* HostKernelServices::CurrentProcessNameField() {
    const Caller* caller = CurrentCaller();
    return caller == nullptr ? nullptr : caller->shortName;
}

bool HostKernelServices::GetProcessImagePath(uintptr_t processId, core::WideText* path) {
    // pid_t is a signed 32-bit number, so a larger id would change its value in the cast below and
    // could name another process.
    if (processId == 0 || processId > 0x7FFFFFFF) {
        return false;
    }
    std::optional<std::string> exe = ReadExecutablePath(static_cast<pid_t>(processId));
    if (!exe) {
        return false;
    }
    // Stands in until SetDrives has been called, so the lookup has a list to work on, if an empty
    // one.
    static const std::vector<AttachedDrive> none;
    std::u16string image = ImageDevicePath(drives_ != nullptr ? *drives_ : none, *exe);
    // One unit more than the text for the closing zero, which the length in path leaves out. The
    // caller owns the array and gives it back through ReleaseProcessImagePath.
    char16_t* units = new char16_t[image.size() + 1];
    std::memcpy(units, image.c_str(), (image.size() + 1) * sizeof(char16_t));
    *path = core::WideText{units, static_cast<uint32_t>(image.size())};
    return true;
}

void HostKernelServices::ReleaseProcessImagePath(core::WideText* path) {
    delete[] path->units;
    *path = core::WideText{nullptr, 0};
}

// Effective uid 0 of the requesting thread (credentials are a thread's own), or of the
// process when it is not the request's.
bool HostKernelServices::ProcessIsAdministrator(uintptr_t processId) {
    if (processId == 0 || processId > 0x7FFFFFFF) {
        return false;
    }
    const Caller* caller = CurrentCaller();
    const pid_t task =
        caller != nullptr && static_cast<uintptr_t>(caller->tgid) == processId && caller->tid > 0
            ? caller->tid
            : static_cast<pid_t>(processId);
    std::optional<uid_t> uid = ReadEffectiveUid(task);
    return uid && *uid == 0;
}

namespace {

// ASCII is the same in 936; only other text needs the converter (an iconv_open per call).
std::string Ansi936(std::u16string_view text) {
    std::string ansi;
    ansi.reserve(text.size());
    for (char16_t unit : text) {
        // The first unit outside ASCII drops what was gathered so far and converts the whole text
        // in one go.
        if (unit >= 0x80) {
            return host::Utf16ToAnsi(text);
        }
        ansi.push_back(static_cast<char>(unit));
    }
    return ansi;
}

}  // namespace

bool HostKernelServices::WideToAnsi(core::WideText text, char* out, uint32_t capacity,
                                    uint32_t* written) {
    std::string ansi = Ansi936(std::u16string_view(text.units, text.length));
    // The capacity is in bytes after conversion, and a Chinese character takes two in 936: three
    // of them need 6. A result that fills the buffer exactly is accepted, as no closing zero is
    // written. On false, out and written are unchanged.
    if (ansi.size() > capacity) {
        return false;
    }
    std::memcpy(out, ansi.data(), ansi.size());
    *written = static_cast<uint32_t>(ansi.size());
    return true;
}

// Below the filter, on the request's own name (the core asks only about the request's
// name, and its text may stand in for a name it cannot hold): looked up beneath the drive's
// lower descriptor, never through a mount nor above the drive. Missing only when a piece
// of the name is not there.
bool HostKernelServices::FileExists(void* volumeContext, core::Text) {
    const auto* place = static_cast<const RequestPlace*>(volumeContext);
    if (place == nullptr || place->drive == nullptr) {
        return false;
    }
    struct stat st;
    const int r = StatBeneath(place->drive->lowerFd, place->fusePath, &st);
    return r != -ENOENT && r != -ENOTDIR;
}

// The launch guard refuses the exec open itself, so no process is ever terminated here.
bool HostKernelServices::OpenProcess(uintptr_t, core::ProcessHandle* handle) {
    *handle = nullptr;
    return false;
}

// OpenProcess hands out no handle, so neither this nor CloseProcess has anything to act on.
void HostKernelServices::TerminateProcess(core::ProcessHandle, int32_t) {}

void HostKernelServices::CloseProcess(core::ProcessHandle) {}

// The port server owns the client's connection and closes it itself.
void HostKernelServices::CloseClientPort(void*) {}

uint32_t HostKernelServices::CopyFromCaller(void* to, const void* from, size_t bytes) {
    std::memcpy(to, from, bytes);
    return 0;
}

uint32_t HostKernelServices::CopyToCaller(void* to, const void* from, size_t bytes) {
    // Only writes towards the caller set the flag; CopyFromCaller leaves it alone.
    outputTouched = true;
    std::memcpy(to, from, bytes);
    return 0;
}

uint32_t HostKernelServices::ZeroCaller(void* to, size_t bytes) {
    outputTouched = true;
    std::memset(to, 0, bytes);
    return 0;
}

// DbgPrint: the driver's console log (the service manager keeps it per service).
void HostKernelServices::DebugPrint(const char* text) {
    std::string line(text);
    // Written unbuffered in one call, with no newline added. A failed write is dropped, since
    // logging must not change what the driver does.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

}  // namespace kyt::hostdrv
