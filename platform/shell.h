// Seam area: the shell and system information — special folders, shell links (.lnk),
// the folder chooser, the free space of a volume and the version of a program file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

inline constexpr WinError kErrorCancelled = 1223;             // the user closed the dialog
inline constexpr WinError kErrorResourceTypeNotFound = 1813;  // no version information
inline constexpr WinError kErrorCallNotImplemented = 120;

enum class SpecialFolder {
    kDesktop,          // the current user's desktop directory
    kCommonDesktop,    // the all-users desktop directory
    kCommonPrograms,   // the all-users start-menu programs folder
    kCommonStartMenu,  // the all-users start menu
    kWindows,          // the Windows folder
    // The system folder as Windows names it to any program ("C:\Windows\system32"). On
    // 64-bit Windows a 32-bit program's file calls on it land in kSystemWow64 unless
    // redirection is off, so with redirection off this is the real one.
    kSystem,
    // Where a 32-bit program's accesses to kSystem land on 64-bit Windows
    // ("C:\Windows\SysWOW64"); 120 on 32-bit Windows, which has no such folder.
    kSystemWow64,
};

// What a .lnk file holds of what the programs set (IShellLinkW).
struct LinkFields {
    std::u16string target;
    std::u16string workingDirectory;
    std::u16string arguments;
    std::u16string description;
    std::u16string iconPath;
    int iconIndex = 0;
    int showCommand = 0;
};

struct FolderRequest {
    std::u16string root;  // empty: the whole namespace
    std::u16string title;
    std::u16string selection;  // preselected folder; empty: none
    std::uint32_t flags = 0;   // BROWSEINFO ulFlags
};

// The four words of a file's fixed version, as VS_FIXEDFILEINFO keeps them:
// fileVersionMS = major << 16 | minor, fileVersionLS = build << 16 | revision.
struct FileVersion {
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
};

class Shell {
  public:
    virtual ~Shell() = default;
    // The folder's path (never created); an error when the system has none.
    virtual WinError FolderPath(SpecialFolder folder, std::u16string& path) = 0;
    // Writes the link file as a whole, replacing an existing one.
    virtual WinError SaveLink(const std::u16string& linkPath, const LinkFields& link) = 0;
    virtual WinError LoadLink(const std::u16string& linkPath, LinkFields& link) = 0;
    // Shows the folder chooser; 1223 when cancelled. `chosen` may be empty when the
    // chosen item has no file-system path.
    virtual WinError BrowseForFolder(const FolderRequest& request, std::u16string& chosen) = 0;
    // All free bytes of the volume holding `path` (quotas ignored).
    virtual WinError DiskFreeBytes(const std::u16string& path, std::uint64_t& freeBytes) = 0;
    // 1813 for a file without version information, 2 or 3 for a missing one.
    virtual WinError ReadFileVersion(const std::u16string& path, FileVersion& version) = 0;
};

template <>
Shell& DefaultArea<Shell>();

inline Shell& SystemShell() {
    return Seam<Shell>::Get();
}

}  // namespace kyt::os
