#include "platform/host/files/share_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/host/machine/errno_map.h"

namespace kyt::os::host {
namespace {

constexpr off_t kBase = off_t{1} << 62;
// Ordered so that the common opens mark neighbouring bytes, which one call locks
// together: a writer sharing reading and writing marks 1-2, a reader sharing only
// reading marks 2-4 and looks at 0-1.
enum Byte : int {
    kDeniesRead = 0,
    kHasWrite = 1,
    kDeniesDelete = 2,
    kDeniesWrite = 3,
    kHasRead = 4
};
constexpr int kBytes = 5;

using ByteSet = unsigned;

constexpr ByteSet Bit(int byte) {
    return ByteSet{1} << byte;
}

flock Range(short type, int first, int count) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kBase + first;
    lock.l_len = count;
    return lock;
}

// One shared lock per run of neighbouring bytes.
WinError Mark(int fd, ByteSet bytes) {
    for (int first = 0; first < kBytes; ++first) {
        if ((bytes & Bit(first)) == 0) {
            continue;
        }
        int end = first;
        while (end < kBytes && (bytes & Bit(end)) != 0) {
            ++end;
        }
        flock lock = Range(F_RDLCK, first, end - first);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            return FromErrno(errno);
        }
        first = end;
    }
    return kErrorSuccess;
}

// True when another open holds a lock on a byte of `first`..`last`; an open never
// conflicts with its own locks.
bool HeldElsewhere(int fd, int first, int last) {
    flock lock = Range(F_WRLCK, first, last - first + 1);
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        return false;
    }
    return lock.l_type != F_UNLCK;
}

// One look over the span of the bytes; only when something is held there, byte by byte.
bool AnyHeldElsewhere(int fd, ByteSet bytes) {
    int first = 0;
    int last = kBytes - 1;
    while (first < kBytes && (bytes & Bit(first)) == 0) {
        ++first;
    }
    while (last >= first && (bytes & Bit(last)) == 0) {
        --last;
    }
    if (first > last || !HeldElsewhere(fd, first, last)) {
        return false;
    }
    for (int byte = first; byte <= last; ++byte) {
        if ((bytes & Bit(byte)) != 0 && (first == last || HeldElsewhere(fd, byte, byte))) {
            return true;
        }
    }
    return false;
}

}  // namespace

WinError TakeShareLocks(int fd, std::uint32_t access, std::uint32_t share) {
    const bool reads = (access & kAccessRead) != 0;
    const bool writes = (access & kAccessWrite) != 0;
    const bool sharesRead = (share & kShareRead) != 0;
    const bool sharesWrite = (share & kShareWrite) != 0;
    const ByteSet marks = (reads ? Bit(kHasRead) : 0) | (writes ? Bit(kHasWrite) : 0) |
                          (!sharesRead ? Bit(kDeniesRead) : 0) |
                          (!sharesWrite ? Bit(kDeniesWrite) : 0) |
                          ((share & kShareDelete) == 0 ? Bit(kDeniesDelete) : 0);
    const ByteSet conflicts = (reads ? Bit(kDeniesRead) : 0) | (writes ? Bit(kDeniesWrite) : 0) |
                              (!sharesRead ? Bit(kHasRead) : 0) |
                              (!sharesWrite ? Bit(kHasWrite) : 0);
    const WinError error = Mark(fd, marks);
    if (error != kErrorSuccess) {
        return error;
    }
    return AnyHeldElsewhere(fd, conflicts) ? kErrorSharingViolation : kErrorSuccess;
}

WinError CheckDeleteAllowed(int fd) {
    return AnyHeldElsewhere(fd, Bit(kDeniesDelete)) ? kErrorSharingViolation : kErrorSuccess;
}

}  // namespace kyt::os::host
