/*
 * Emulates Windows share modes with open file description locks on five marker bytes far beyond
 * normal file data. TakeShareLocks marks what an open does and what it denies to others, then
 * looks for opposing marks of other opens. The marks belong to the open file description and go
 * when it is closed, so the descriptor must stay open as long as they should count.
 */
#include "platform/host/share_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/host/errno_map.h"

namespace kyt::os::host {
namespace {

constexpr off_t kBase = off_t{1} << 62;
enum Byte : off_t {
    kHasRead = 0,
    kHasWrite = 1,
    kDeniesRead = 2,
    kDeniesWrite = 3,
    kDeniesDelete = 4
};

flock Range(short type, off_t byte) {
    // Zeroing also clears l_pid, which the F_OFD commands require to be 0.
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kBase + byte;
    lock.l_len = 1;
    return lock;
}

// Read locks are shared, so several opens can mark the same byte.
WinError Mark(int fd, off_t byte) {
    flock lock = Range(F_RDLCK, byte);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? kErrorSuccess : FromErrno(errno);
}

// True when another open holds a lock on the byte.
bool HeldElsewhere(int fd, off_t byte) {
    // Asking about a write lock reveals read locks of others; the descriptor's own marks never
    // conflict with it.
    flock lock = Range(F_WRLCK, byte);
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        return false;
    }
    return lock.l_type != F_UNLCK;
}

}  // namespace

WinError TakeShareLocks(int fd, std::uint32_t access, std::uint32_t share) {
    bool reads = (access & kAccessRead) != 0;
    bool writes = (access & kAccessWrite) != 0;
    bool sharesRead = (share & kShareRead) != 0;
    bool sharesWrite = (share & kShareWrite) != 0;
    const struct {
        bool take;
        off_t byte;
    } marks[] = {{reads, kHasRead},
                 {writes, kHasWrite},
                 {!sharesRead, kDeniesRead},
                 {!sharesWrite, kDeniesWrite},
                 {(share & kShareDelete) == 0, kDeniesDelete}};
    // Marking comes before checking, so of two simultaneous opens at least one sees the other.
    // Both may be refused. On an error or conflict the marks already taken remain until the file
    // is closed.
    for (const auto& mark : marks) {
        WinError error = mark.take ? Mark(fd, mark.byte) : kErrorSuccess;
        if (error != kErrorSuccess) {
            return error;
        }
    }
    bool conflict = (reads && HeldElsewhere(fd, kDeniesRead)) ||
                    (writes && HeldElsewhere(fd, kDeniesWrite)) ||
                    (!sharesRead && HeldElsewhere(fd, kHasRead)) ||
                    (!sharesWrite && HeldElsewhere(fd, kHasWrite));
    return conflict ? kErrorSharingViolation : kErrorSuccess;
}

WinError CheckDeleteAllowed(int fd) {
    return HeldElsewhere(fd, kDeniesDelete) ? kErrorSharingViolation : kErrorSuccess;
}

}  // namespace kyt::os::host
