/*
 * Decides whether an open directory lies on a network file system. The statfs magic of the
 * descriptor settles it for kernel file systems. FUSE mounts share one magic, so for them the
 * mount table is searched for the directory's path and the type name found there is compared with
 * a fixed list.
 */
#include "driver/host/network_volume.h"

#include <sys/vfs.h>

#include "driver/host/instances/filter_instances.h"

namespace kyt::hostdrv {
namespace {

constexpr long kFuseMagic = 0x65735546;

// The mount that holds `path`: the longest mount point heading it.
std::string FileSystemTypeOf(const std::string& path) {
    std::string best;
    std::size_t bestLength = 0;
    for (const MountEntry& m : ReadMountInfo()) {
        const std::string& point = m.mountPoint;
        // The prefix must end at a slash: "/mnt/a" heads "/mnt/a/b" but not "/mnt/ab".
        bool heads = point == "/" || path == point ||
                     (path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
        // With >=, a later entry for the same mount point replaces an earlier one.
        if (heads && point.size() >= bestLength) {
            best = m.fsType;
            bestLength = point.size();
        }
    }
    return best;
}

}  // namespace

bool IsNetworkMagic(long magic) {
    // Keeps the low 32 bits, so a value such as 0xFF534D42 still matches after sign extension to a
    // 64-bit long.
    switch (static_cast<unsigned long>(magic) & 0xFFFFFFFFul) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x01021997:  // 9P
        case 0x73757245:  // Coda
        case 0x5346414F:  // AFS
        case 0x6B414653:  // kAFS
        case 0x00C36400:  // Ceph
        case 0x564C:      // NCP
            return true;
        default:
            return false;
    }
}

bool IsNetworkFuseType(std::string_view fsType) {
    for (std::string_view type :
         {"fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs", "fuse.gcsfuse"}) {
        if (fsType == type) {
            return true;
        }
    }
    return false;
}

bool IsOnNetworkFileSystem(int fd, const std::string& directory) {
    struct statfs st;
    // A failed query counts as not network.
    if (fstatfs(fd, &st) != 0) {
        return false;
    }
    if (IsNetworkMagic(static_cast<long>(st.f_type))) {
        return true;
    }
    return static_cast<long>(st.f_type) == kFuseMagic &&
           IsNetworkFuseType(FileSystemTypeOf(directory));
}

}  // namespace kyt::hostdrv
