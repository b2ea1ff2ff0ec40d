// Linux open flags and FUSE operations in the Filter Manager's terms: the major function
// and the parameter word the core classifies (create: disposition in the top 8 bits,
// options in the low 24; set-information: the information class).
#pragma once

#include <cstdint>

namespace kyt::hostdrv {

inline constexpr std::uint32_t FILE_SUPERSEDE = 0;
inline constexpr std::uint32_t FILE_OPEN = 1;
inline constexpr std::uint32_t FILE_CREATE = 2;
inline constexpr std::uint32_t FILE_OPEN_IF = 3;
inline constexpr std::uint32_t FILE_OVERWRITE = 4;
inline constexpr std::uint32_t FILE_OVERWRITE_IF = 5;

inline constexpr std::uint32_t FILE_DIRECTORY_FILE = 0x1;
inline constexpr std::uint32_t FILE_NON_DIRECTORY_FILE = 0x40;

inline constexpr std::uint32_t FileBasicInformation = 4;
inline constexpr std::uint32_t FileRenameInformation = 10;
inline constexpr std::uint32_t FileLinkInformation = 11;
inline constexpr std::uint32_t FileDispositionInformation = 13;

// The kernel's __FMODE_EXEC, carried in the flags of the open that execve makes.
inline constexpr int kExecOpenFlag = 0x20;

struct FilterRequest {
    std::uint8_t majorFunction;
    std::uint32_t parameter;
};

// open/create flags -> IRP_MJ_CREATE: O_CREAT|O_EXCL FILE_CREATE, O_CREAT|O_TRUNC
// FILE_OVERWRITE_IF, O_CREAT FILE_OPEN_IF, O_TRUNC FILE_OVERWRITE, else FILE_OPEN.
FilterRequest CreateRequest(int flags, bool directory);
// mkdir, mknod, symlink: a new name that must not exist.
FilterRequest NewNameRequest(bool directory);

FilterRequest ReadRequest();
// write, truncate, fallocate.
FilterRequest WriteRequest();
// utimens.
FilterRequest TimesRequest();
// chmod, chown, setxattr, removexattr.
FilterRequest SecurityRequest();
// unlink, rmdir.
FilterRequest DeleteRequest();
FilterRequest RenameRequest();
// link: the existing file's request, its new name going as the target.
FilterRequest LinkRequest();

bool IsExecOpen(int flags);
bool OpensForWriting(int flags);

}  // namespace kyt::hostdrv
