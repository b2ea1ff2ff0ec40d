// Windows shell: special folders, free space and file versions; links and the
// folder chooser are in shell_link_win32.cpp and folder_chooser_win32.cpp.
#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include <vector>

#include "platform/shell.h"
#include "platform/win32/shell_parts_win32.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

using win32::Wide;

// Answers questions about folders, disks and file versions, and passes link files and the folder
// chooser on to functions in kyt::os::win32. FolderPath first asks CsidlOf for a shell folder
// number; folders without one go to SystemText, which asks Windows for its own directories. Text
// copies a zero-terminated buffer into an owned string, so results outlive the local buffers.
std::u16string Text(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

// The -1 marks folders that have no number here. Zero could not serve, as it is itself a valid
// CSIDL.
int CsidlOf(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::kDesktop:
            return CSIDL_DESKTOPDIRECTORY;
        case SpecialFolder::kCommonDesktop:
            return CSIDL_COMMON_DESKTOPDIRECTORY;
        case SpecialFolder::kCommonPrograms:
            return CSIDL_COMMON_PROGRAMS;
        case SpecialFolder::kCommonStartMenu:
            return CSIDL_COMMON_STARTMENU;
        default:
            return -1;
    }
}

// The system folder may be longer than MAX_PATH; the others never are.
WinError SystemText(SpecialFolder folder, std::u16string& path) {
    wchar_t buffer[1024] = {};
    // The last branch takes every remaining folder, so a new SpecialFolder without a case in
    // CsidlOf would yield the WOW64 directory.
    UINT n = folder == SpecialFolder::kWindows  ? GetWindowsDirectoryW(buffer, 1024)
             : folder == SpecialFolder::kSystem ? GetSystemDirectoryW(buffer, 1024)
                                                : GetSystemWow64DirectoryW(buffer, 1024);
    // On success n leaves out the terminator and is at most 1023. If the buffer is too small, n is
    // the size needed, so 1024 or more means nothing usable was written.
    if (n == 0 || n >= 1024) {
        return n == 0 ? GetLastError() : kErrorInsufficientBuffer;
    }
    path = Text(buffer);
    return kErrorSuccess;
}

class Win32Shell final : public Shell {
  public:
    WinError FolderPath(SpecialFolder folder, std::u16string& path) override {
        int csidl = CsidlOf(folder);
        if (csidl < 0) {
            return SystemText(folder, path);
        }
        wchar_t buffer[MAX_PATH] = {};
        // FALSE means a missing folder is not created.
        if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) {
            return kErrorFileNotFound;
        }
        path = Text(buffer);
        return kErrorSuccess;
    }

    WinError SaveLink(const std::u16string& linkPath, const LinkFields& link) override {
        return win32::SaveLinkFile(linkPath, link);
    }

    WinError LoadLink(const std::u16string& linkPath, LinkFields& link) override {
        return win32::LoadLinkFile(linkPath, link);
    }

    WinError BrowseForFolder(const FolderRequest& request, std::u16string& chosen) override {
        return win32::ChooseFolder(request, chosen);
    }

    WinError DiskFreeBytes(const std::u16string& path, std::uint64_t& freeBytes) override {
        ULARGE_INTEGER available, total, totalFree;
        if (!GetDiskFreeSpaceExW(Wide(path), &available, &total, &totalFree)) {
            return GetLastError();
        }
        // This is the free space of the whole volume; the figure in available can be lower when
        // the user has a quota.
        freeBytes = totalFree.QuadPart;
        return kErrorSuccess;
    }

    // At most 2048 bytes of the version information, read into a cleared 4096-byte
    // buffer: the fixed part lies at its start.
    WinError ReadFileVersion(const std::u16string& path, FileVersion& version) override {
        DWORD ignored = 0;
        if (GetFileVersionInfoSizeW(Wide(path), &ignored) == 0) {
            return GetLastError();
        }
        std::vector<unsigned char> buffer(4096, 0);
        void* fixed = nullptr;
        UINT length = 0;
        if (!GetFileVersionInfoW(Wide(path), 0, 2048, buffer.data()) ||
            !VerQueryValueW(buffer.data(), L"\\", &fixed, &length) || fixed == nullptr ||
            length < sizeof(VS_FIXEDFILEINFO)) {
            return kErrorResourceTypeNotFound;
        }
        // The pointer leads into buffer, so the numbers are copied out before it goes away.
        const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
        // Each half packs two 16-bit parts: version 10.0.19041.1 gives 0x000A0000 here and
        // 0x4A610001 in the lower half.
        version.fileVersionMS = info->dwFileVersionMS;
        version.fileVersionLS = info->dwFileVersionLS;
        return kErrorSuccess;
    }
};

}  // namespace

template <>
Shell& DefaultArea<Shell>() {
    static Win32Shell shell;
    return shell;
}

}  // namespace kyt::os
