// Names below a drive. Every lookup the driver makes for a request starts at the drive's
// lower descriptor and stays below it: the part of the name before its last component is
// resolved with openat2 and RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS |
// RESOLVE_NO_SYMLINKS, so no ".." leaves the drive, no mount is crossed and no link is
// followed; the request then acts on the last component from the folder so opened, never
// following a link there either. A request can therefore never make the driver look a
// name up outside its drive, nor through a mount: not through one of its own FUSE mounts
// (which sit on the drive directories, above every lower descriptor) and not through a
// file system mounted inside a drive.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace kyt::hostdrv {

struct AttachedDrive;

// The volume context the host hands the core with a request: the request's drive and its
// own FUSE path, so the existence test looks at exactly the name the request carries.
struct RequestPlace {
    const AttachedDrive* drive = nullptr;
    std::string_view fusePath;  // "/dir/file"
};

// openat2 of a FUSE path below the lower descriptor ("/" is the drive's folder itself).
// A file descriptor, or -1 with errno set (EXDEV where a mount would be crossed, ELOOP for
// a link).
int OpenBeneath(int lowerFd, std::string_view fusePath, int flags, mode_t mode = 0);

// lstat of a FUSE path through a descriptor opened beneath: a mount point at the name
// itself is not entered either (EXDEV). 0 or -errno.
int StatBeneath(int lowerFd, std::string_view fusePath, struct stat* st);

// The folder that holds a request's name, opened beneath, and the name's last component,
// for the *at calls. The drive's own folder and the names directly in it need no lookup.
class LowerName {
  public:
    LowerName(int lowerFd, std::string_view fusePath);
    ~LowerName();
    LowerName(const LowerName&) = delete;
    LowerName& operator=(const LowerName&) = delete;

    // 0, or the errno that kept the folder from being opened (folder() is then -1).
    int error() const { return error_; }
    int folder() const { return folder_; }
    // "." for the drive's folder itself; never ".." or empty.
    const char* leaf() const { return leaf_.c_str(); }

  private:
    int folder_ = -1;
    bool owned_ = false;
    int error_ = 0;
    std::string leaf_;
};

}  // namespace kyt::hostdrv
