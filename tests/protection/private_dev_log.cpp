#include "tests/protection/private_dev_log.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kyt::protection::testing {

PrivateDevLog::PrivateDevLog(const std::string& folder, const std::string& socketPath)
    : folder_(folder) {
    const std::string real = folder + "/dev-real";
    const std::string upper = folder + "/dev-upper";
    const std::string work = folder + "/dev-work";
    const std::string options = "lowerdir=/dev,upperdir=" + upper + ",workdir=" + work;
    // Mounts made from here on stay in this process's namespace, and go with it.
    Step(unshare(CLONE_NEWNS) == 0, "unshare(CLONE_NEWNS)") && MakeRootPrivate() &&
        Step(mkdir(real.c_str(), 0700) == 0 && mkdir(upper.c_str(), 0755) == 0 &&
                 mkdir(work.c_str(), 0700) == 0,
             "the overlay's folders") &&
        // The real /dev with its submounts, to put /dev/pts and /dev/shm back from.
        Step(mount("/dev", real.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0,
             "binding /dev") &&
        Step((overlaid_ = (mount("overlay", "/dev", "overlay", 0, options.c_str()) == 0)),
             "the overlay on /dev") &&
        Step(
            mount((real + "/pts").c_str(), "/dev/pts", nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                mount((real + "/shm").c_str(), "/dev/shm", nullptr, MS_BIND | MS_REC, nullptr) == 0,
            "/dev/pts and /dev/shm") &&
        // Whatever the machine's /dev/log is, it is hidden here, not changed.
        Step((unlink("/dev/log") == 0 || errno == ENOENT) &&
                 symlink(socketPath.c_str(), "/dev/log") == 0,
             "the link /dev/log");
}

PrivateDevLog::~PrivateDevLog() {
    if (overlaid_) {
        umount2("/dev", MNT_DETACH);
    }
    umount2((folder_ + "/dev-real").c_str(), MNT_DETACH);
}

// In a chroot "/" is no mount point of its own, and cannot be made private: mounts made
// here would reach the machine's namespace, so nothing is mounted.
bool PrivateDevLog::MakeRootPrivate() {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;
    rootIsNoMount_ = errno == EINVAL;
    return Step(false, "making / private");
}

bool PrivateDevLog::Step(bool ok, const std::string& what) {
    if (!ok && error_.empty()) {
        error_ = what + ": " + std::strerror(errno);
    }
    return ok;
}

}  // namespace kyt::protection::testing
