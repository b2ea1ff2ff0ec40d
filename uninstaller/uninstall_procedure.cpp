// The uninstall pass, step by step in its fixed order.
#include "uninstaller/uninstall_procedure.h"

#include <string>

#include "common/event_source.h"
#include "common/file.h"
#include "common/process_helpers.h"
#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "common/wow64_redirection.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/sleep.h"
#include "uninstaller/self_removal_batch.h"

namespace kyt::uninstaller {
namespace {

constexpr char16_t kQuestion[] = u"卸载后已保护的文件将失去保护,确定要卸载吗？";
constexpr char16_t kCaption[] = u"提醒";
constexpr char16_t kNotInstalledHere[] =
    u"此卸载程序不在Kyt·vidoz[免费版]的安装目录中，未做任何更改！";
// No is the default button, so pressing Enter does not uninstall.
constexpr std::uint32_t kQuestionStyle =
    os::kBoxYesNo | os::kBoxIconQuestion | os::kBoxDefaultButton2;  // 0x124
constexpr char16_t kShortcutName[] = u"Kyt·vidoz[免费版].lnk";
constexpr char16_t kUninstallKeys[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char16_t* kEntryValues[] = {u"DisplayIcon",  u"DisplayName",   u"DisplayVersion",
                                            u"Publisher",    u"UninstallPath", u"UninstallString",
                                            u"URLUpdateInfo"};

void Remove(const std::u16string& path) {
    os::Files().RemoveFile(path);
}

// A name in a folder the system named; nothing when it named none (an empty folder would
// make the name relative to the current drive's root).
void RemoveIn(const std::u16string& folder, const std::u16string& name) {
    if (!folder.empty()) {
        Remove(folder + name);
    }
}

// The service gets a second after the stop request before its entry is deleted and the caller goes
// on to its files.
void StopServices() {
    StopServiceByName("KytGDSvc");
    os::Sleeps().Sleep(1000);
    DeleteServiceByName("KytGDSvc");
    DeleteServiceByName("KytGuard");
}

// `folder` must end in a backslash, since names are appended directly. Log is emptied first
// because Windows removes only empty folders. The folder itself stays, and so does Uninstall.exe,
// which is still running and is left to the batch.
void RemoveProgramFiles(const std::u16string& folder) {
    EmptyFolder(folder + u"Log");
    Remove(folder + u"config.db");
    Remove(folder + u"KytGdSvc.exe");
    Remove(folder + u"KytGuard.exe");
    os::Files().RemoveFolder(folder + u"Log");
}

// A 32-bit process on 64-bit Windows has System32 redirected to SysWOW64, so redirection is off
// just around the delete; otherwise the path would lead to the wrong folder. The same test picks
// the file name, so a file with the other width's name stays.
void RemoveDriverFile(Wow64FsRedirection& redirection) {
    const bool wow64 = IsWow64();
    if (wow64) {
        redirection.Init();
        redirection.Disable();
    }
    RemoveIn(GetSystemFolder(), wow64 ? u"\\drivers\\KytGuard64.sys" : u"\\drivers\\KytGuard.sys");
    if (wow64) {
        redirection.Revert();
    }
}

void RemoveProgramGroup() {
    const std::u16string programs = GetCommonProgramsFolder();
    if (programs.empty()) {
        return;
    }
    const std::u16string group = programs + u"\\Kyt软件\\vidoz[免费版]\\";
    Remove(group + kShortcutName);
    Remove(group + u"卸载" + kShortcutName);
    // Needs both links gone, as the folder must be empty; the Kyt软件 folder above it is kept.
    os::Files().RemoveFolder(group);
}

void RemoveUninstallEntry() {
    os::Registry& registry = os::SystemRegistry();
    // The 64-bit view is asked for explicitly, or a 32-bit process would be sent to WOW6432Node.
    constexpr std::uint32_t kAccess = os::kKeyAllAccess | os::kKeyWow64_64Key;
    os::ScopedRegKey entry;
    const std::u16string keys = kUninstallKeys;
    if (registry.OpenKey(os::kHkeyLocalMachine, keys + u"KytGuard", kAccess, entry.out()) ==
        os::kErrorSuccess) {
        for (const char16_t* value : kEntryValues) {
            registry.DeleteValue(entry.get(), value);
        }
        // Windows keeps a deleted key until its last handle is closed, so this one is closed
        // before DeleteKey.
        entry.Close();
    }
    os::ScopedRegKey parent;
    if (registry.OpenKey(os::kHkeyLocalMachine, keys, kAccess, parent.out()) == os::kErrorSuccess) {
        registry.DeleteKey(parent.get(), u"KytGuard");
    }
}

// A copy started from anywhere else would empty that folder's Log and delete its config.db.
bool RunsFromTheInstallation(const std::u16string& folder) {
    std::u16string installed;
    return GetServiceFolder(u"KytGDSvc", installed) && !installed.empty() &&
           EqualIgnoringAsciiCase(installed + u"\\", folder);
}

}  // namespace

void RunUninstall() {
    EnsureAdministrator();
    os::Sleeps().Sleep(500);
    // Both taken before the drives' filter goes, while the own path is sure to be known.
    const std::u16string program = GetModulePath();
    const std::u16string folder = GetModuleFolder();
    if (!RunsFromTheInstallation(folder)) {
        os::Boxes().Show(0, kNotInstalledHere, kCaption, os::kBoxOk | os::kBoxIconWarning);
        return;
    }
    // Only Yes goes on: a box that could not be shown (0) is no consent.
    if (os::Boxes().Show(0, kQuestion, kCaption, kQuestionStyle) != os::kIdYes) {
        return;
    }
    Wow64FsRedirection redirection;
    KillProcessByName(u"KytGuard.exe");
    StopServices();
    RemoveProgramFiles(folder);
    RemoveIn(GetDesktopFolder(), std::u16string(u"\\") + kShortcutName);
    RemoveDriverFile(redirection);
    RemoveProgramGroup();
    RemoveUninstallEntry();
    RemoveEventLogSource();
    // Only a batch written now is run, never one that lay there before.
    if (WriteSelfRemovalBatch(folder + u"Uninstall.BAT", program)) {
        LaunchProgram(folder + u"Uninstall.bat");
    }
    redirection.Free();
}

}  // namespace kyt::uninstaller
