// Host shell: special folders of the machine's settings, .lnk files in the shell link
// format, the folder chooser, free space through statvfs and versions from ELF notes.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/host/machine/errno_map.h"
#include "platform/host/machine/machine.h"
#include "platform/host/seam/shell_parts.h"
#include "platform/host/version/version_note.h"
#include "platform/shell.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace host {
namespace {

// Where a Windows installation keeps its shell folders, on the Windows folder's drive.
std::u16string ShellFolderText(const MachineSettings& s, SpecialFolder folder) {
    std::u16string windows = Utf8ToUtf16(s.windowsFolder);
    std::u16string drive = windows.substr(0, 2);
    std::u16string programData = drive + u"\\ProgramData\\Microsoft\\Windows\\Start Menu";
    switch (folder) {
        case SpecialFolder::kDesktop:
            return drive + u"\\Users\\" + Utf8ToUtf16(s.userName) + u"\\Desktop";
        case SpecialFolder::kCommonDesktop:
            return drive + u"\\Users\\Public\\Desktop";
        case SpecialFolder::kCommonPrograms:
            return programData + u"\\Programs";
        case SpecialFolder::kCommonStartMenu:
            return programData;
        case SpecialFolder::kWindows:
            return windows;
        case SpecialFolder::kSystem:
            return windows + u"\\system32";
        case SpecialFolder::kSystemWow64:
            return windows + u"\\SysWOW64";
    }
    return {};
}

bool IsShellFolder(SpecialFolder folder) {
    return folder == SpecialFolder::kDesktop || folder == SpecialFolder::kCommonDesktop ||
           folder == SpecialFolder::kCommonPrograms || folder == SpecialFolder::kCommonStartMenu;
}

// The shell reports its folders only when they exist (no creation asked for);
// the Windows and system folders are reported as named.
WinError CheckExists(const Machine& machine, const std::u16string& path) {
    std::string hostPath;
    struct stat st {};
    if (machine.MapPath(path, hostPath) != kErrorSuccess || ::stat(hostPath.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        return kErrorFileNotFound;
    }
    return kErrorSuccess;
}

class HostShell final : public Shell {
  public:
    WinError FolderPath(SpecialFolder folder, std::u16string& path) override {
        std::shared_ptr<const Machine> machine = CurrentMachine();
        if (folder == SpecialFolder::kSystemWow64 && machine->Settings().processorWidth != 64) {
            return kErrorCallNotImplemented;
        }
        std::u16string text = ShellFolderText(machine->Settings(), folder);
        WinError error = IsShellFolder(folder) ? CheckExists(*machine, text) : kErrorSuccess;
        if (error == kErrorSuccess) {
            path = text;
        }
        return error;
    }

    WinError SaveLink(const std::u16string& linkPath, const LinkFields& link) override {
        return SaveLinkFile(*CurrentMachine(), linkPath, link);
    }

    WinError LoadLink(const std::u16string& linkPath, LinkFields& link) override {
        return LoadLinkFile(*CurrentMachine(), linkPath, link);
    }

    WinError BrowseForFolder(const FolderRequest& request, std::u16string& chosen) override {
        return ChooseFolder(*CurrentMachine(), request, chosen);
    }

    WinError DiskFreeBytes(const std::u16string& path, std::uint64_t& freeBytes) override {
        std::string hostPath;
        WinError error = CurrentMachine()->MapPath(path, hostPath);
        struct statvfs vfs {};
        if (error != kErrorSuccess) {
            return error;
        }
        if (::statvfs(hostPath.c_str(), &vfs) != 0) {
            return FromErrnoForPath(errno, hostPath);
        }
        // All free blocks, not only those an unprivileged user may take.
        freeBytes = static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
        return kErrorSuccess;
    }

    WinError ReadFileVersion(const std::u16string& path, FileVersion& version) override {
        std::string hostPath;
        WinError error = CurrentMachine()->MapPath(path, hostPath);
        return error == kErrorSuccess ? ReadVersionNote(hostPath, version) : error;
    }
};

}  // namespace
}  // namespace host

template <>
Shell& DefaultArea<Shell>() {
    static host::HostShell shell;
    return shell;
}

}  // namespace kyt::os
