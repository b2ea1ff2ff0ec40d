// Lookups below a drive's lower descriptor, never above it nor across a mount.
#include "driver/host/lower_names.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kyt::hostdrv {
namespace {

constexpr unsigned long long kResolve =
    RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;

int OpenAt2(int folder, const char* relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    // openat2 refuses a mode without O_CREAT, and file type bits (FUSE's create has them).
    how.mode = (flags & O_CREAT) != 0 ? (mode & 07777) : 0;
    how.resolve = kResolve;
    return static_cast<int>(syscall(SYS_openat2, folder, relative, &how, sizeof how));
}

// "/a/b" -> "a/b", "/" -> ".".
std::string_view Relative(std::string_view fusePath) {
    while (!fusePath.empty() && fusePath.front() == '/') {
        fusePath.remove_prefix(1);
    }
    return fusePath.empty() ? std::string_view(".") : fusePath;
}

}  // namespace

int OpenBeneath(int lowerFd, std::string_view fusePath, int flags, mode_t mode) {
    const std::string relative(Relative(fusePath));
    return OpenAt2(lowerFd, relative.c_str(), flags | O_CLOEXEC, mode);
}

int StatBeneath(int lowerFd, std::string_view fusePath, struct stat* st) {
    if (Relative(fusePath) == ".") {
        return fstat(lowerFd, st) == 0 ? 0 : -errno;
    }
    const int fd = OpenBeneath(lowerFd, fusePath, O_PATH | O_NOFOLLOW);
    if (fd < 0) {
        return -errno;
    }
    const int r = fstat(fd, st) == 0 ? 0 : -errno;
    close(fd);
    return r;
}

LowerName::LowerName(int lowerFd, std::string_view fusePath) {
    const std::string_view relative = Relative(fusePath);
    const std::size_t slash = relative.rfind('/');
    leaf_ = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    if (leaf_.empty() || leaf_ == ".." || (leaf_ == "." && relative != ".")) {
        error_ = EINVAL;  // FUSE never sends such names
        return;
    }
    if (slash == std::string_view::npos) {
        folder_ = lowerFd;
        return;
    }
    const std::string parent(relative.substr(0, slash));
    folder_ = OpenAt2(lowerFd, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder_ < 0) {
        error_ = errno;
        return;
    }
    owned_ = true;
}

LowerName::~LowerName() {
    if (owned_) {
        close(folder_);
    }
}

}  // namespace kyt::hostdrv
