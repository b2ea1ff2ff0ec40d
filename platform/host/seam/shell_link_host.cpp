// Host .lnk files: the shell link engine on the machine's drives. Like IShellLinkW,
// saving notes the target's attributes, times and size in the link's header.
#include <sys/stat.h>

#include <cerrno>

#include "platform/host/machine/errno_map.h"
#include "platform/host/machine/machine.h"
#include "platform/host/seam/shell_parts.h"
#include "platform/host/shelllink/shell_link.h"

namespace kyt::os::host {
namespace {

// Converts a Unix time to a FILETIME, which counts 100 ns steps from 1601. The seconds are moved
// to the 1601 epoch before scaling, and the nanoseconds are divided by 100, dropping any
// remainder. For example, 1 s and 250 ns gives 11644473601 * 10000000 + 2.
std::uint64_t FileTime(const timespec& t) {
    constexpr std::uint64_t kEpochDifference = 11644473600ull;  // 1601 -> 1970 in seconds
    return (static_cast<std::uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull +
           static_cast<std::uint64_t>(t.tv_nsec) / 100u;
}

// Copies the target's attributes, times and size into the link. When the target can't be mapped or
// found, the link's fields stay as they were, so a shortcut to a missing target can still be
// saved.
void NoteTarget(const Machine& machine, kyt::host::ShellLink& link) {
    std::string hostPath;
    struct stat st {};
    if (machine.MapPath(link.targetPath, hostPath) != kErrorSuccess ||
        ::stat(hostPath.c_str(), &st) != 0) {
        return;
    }
    constexpr std::uint32_t kArchive = 0x20, kDirectory = 0x10;
    link.fileAttributes = S_ISDIR(st.st_mode) ? kDirectory : kArchive;
    link.creationTime = FileTime(st.st_ctim);
    link.accessTime = FileTime(st.st_atim);
    link.writeTime = FileTime(st.st_mtim);
    // The header field has 32 bits, so a larger size keeps only its low part: 4294967301 bytes is
    // stored as 5.
    link.fileSize = static_cast<std::uint32_t>(st.st_size);
}

// Windows keeps the show command only as 1, 3 or 7 (shell_link.h).
std::uint32_t StoredShowCommand(int show) {
    return show == 3 || show == 7 ? static_cast<std::uint32_t>(show) : kyt::host::kShowNormal;
}

}  // namespace

// Maps the link path, builds the link from the fields, adds what NoteTarget finds and writes it.
// Nothing reaches the disk until the link has proved encodable.
WinError SaveLinkFile(const Machine& machine, const std::u16string& linkPath,
                      const LinkFields& fields) {
    std::string hostPath;
    WinError error = machine.MapPath(linkPath, hostPath);
    if (error != kErrorSuccess) {
        return error;
    }
    kyt::host::ShellLink link = kyt::host::MakeShortcut(fields.target, linkPath, fields.iconPath);
    link.workingDirectory = fields.workingDirectory;
    link.arguments = fields.arguments;
    link.description = fields.description;
    link.iconIndex = fields.iconIndex;
    link.showCommand = StoredShowCommand(fields.showCommand);
    NoteTarget(machine, link);
    // This trial encoding is thrown away, since SaveShellLinkFile encodes again. It separates bad
    // fields from a failed write, which the plain bool of the save could not tell apart.
    if (!kyt::host::EncodeShellLink(link)) {
        return kErrorInvalidParameter;  // a target without a drive letter
    }
    // The save gives no error code, so the cause is inferred from the parent folder: /d/x.lnk
    // checks /d, and an existing folder means access denied.
    if (!kyt::host::SaveShellLinkFile(hostPath, link)) {
        std::string folder = hostPath.substr(0, hostPath.find_last_of('/'));
        struct stat st {};
        return ::stat(folder.c_str(), &st) == 0 ? kErrorAccessDenied : kErrorPathNotFound;
    }
    return kErrorSuccess;
}

WinError LoadLinkFile(const Machine& machine, const std::u16string& linkPath, LinkFields& fields) {
    std::string hostPath;
    WinError error = machine.MapPath(linkPath, hostPath);
    struct stat st {};
    if (error != kErrorSuccess) {
        return error;
    }
    // The loader returns only an empty optional, so stat comes first to report a missing or
    // unreachable file with its own error. A failure after that counts as invalid data.
    if (::stat(hostPath.c_str(), &st) != 0) {
        return FromErrnoForPath(errno, hostPath);
    }
    std::optional<kyt::host::ShellLink> link = kyt::host::LoadShellLinkFile(hostPath);
    if (!link) {
        return kErrorInvalidData;
    }
    // The fields are written only after decoding succeeded, so on any error the caller's values
    // are unchanged.
    fields.target = link->targetPath;
    fields.workingDirectory = link->workingDirectory;
    fields.arguments = link->arguments;
    fields.description = link->description;
    fields.iconPath = link->iconLocation;
    fields.iconIndex = link->iconIndex;
    fields.showCommand = static_cast<int>(link->showCommand);
    return kErrorSuccess;
}

}  // namespace kyt::os::host
