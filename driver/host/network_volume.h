// InstanceSetup's test on the host: a drive whose directory lies on a network file system
// is not attached (STATUS_FLT_DO_NOT_ATTACH). Network means the statfs magic of NFS, SMB,
// CIFS, SMB2, 9P, Coda, AFS, Ceph or NCP, or a FUSE file system of a network kind
// (fuse.sshfs, fuse.rclone, fuse.s3fs, fuse.curlftpfs, fuse.gcsfuse).
#pragma once

#include <string>
#include <string_view>

namespace kyt::hostdrv {

bool IsNetworkMagic(long magic);
bool IsNetworkFuseType(std::string_view fsType);

// `fd` is the directory's descriptor (O_PATH is enough), `directory` its absolute path.
bool IsOnNetworkFileSystem(int fd, const std::string& directory);

}  // namespace kyt::hostdrv
