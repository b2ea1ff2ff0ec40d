// Host folder access: the folder made the running account's, without group or other write,
// through one descriptor, so a folder swapped in between cannot take the change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_access.h"
#include "platform/host/base/unique_fd.h"
#include "platform/host/machine/errno_map.h"
#include "platform/host/machine/machine.h"

namespace kyt::os {
namespace host {
namespace {

class HostFolderAccess final : public FolderAccess {
  public:
    WinError RestrictToAdministrators(const std::u16string& folder) override {
        std::string hostPath;
        WinError error = CurrentMachine()->MapPath(folder, hostPath);
        if (error != kErrorSuccess) {
            return error;
        }
        const kyt::host::UniqueFd fd(
            ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            return FromErrnoForPath(errno, hostPath);
        }
        // 07755: every bit but the group's and others' write.
        if (::fchown(fd.get(), ::geteuid(), ::getegid()) != 0 ||
            ::fchmod(fd.get(), st.st_mode & 07755) != 0) {
            return FromErrno(errno);
        }
        return kErrorSuccess;
    }
};

}  // namespace
}  // namespace host

template <>
FolderAccess& DefaultArea<FolderAccess>() {
    static host::HostFolderAccess access;
    return access;
}

}  // namespace kyt::os
