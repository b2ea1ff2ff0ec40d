/*
 * Builds the console's path once, hands it to the desktop step if that is wanted and to the
 * start-menu step always, then registers the uninstall entry; no step reports a result to the
 * next.
 */
#include "installer/shortcuts/shortcuts.h"

#include "common/shell_helpers.h"
#include "installer/product.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace kyt::installer {
namespace {

constexpr char16_t kShortcutName[] = u"Kyt·vidoz[免费版].lnk";
constexpr char16_t kUninstallShortcutName[] = u"卸载Kyt·vidoz[免费版].lnk";

void CreateDesktopShortcut(const std::u16string& console, std::uintptr_t owner) {
    const std::u16string desktop = GetDesktopFolder();
    // An empty desktop path is caught first, as it would otherwise yield a link path at the root
    // of the current drive.
    if (desktop.empty() ||
        !CreateShortcut(console, desktop + u"\\" + kShortcutName, std::u16string())) {
        os::Boxes().Show(owner, u"创建快捷方式失败!", std::u16string(kBoxCaption),
                         os::kBoxOk | os::kBoxIconError);
    }
}

void CreateStartMenuShortcuts(const std::u16string& installDir, const std::u16string& console) {
    const std::u16string programs = GetCommonProgramsFolder();
    if (programs.empty()) {
        return;
    }
    const std::u16string vendor = programs + u"\\Kyt软件";
    const std::u16string folder = vendor + u"\\vidoz[免费版]\\";
    // The vendor folder comes first because the second folder lies inside it.
    os::Files().CreateFolder(vendor);
    os::Files().CreateFolder(folder);
    CreateShortcut(console, folder + kShortcutName, std::u16string());
    CreateShortcut(installDir + std::u16string(kUninstallerFile), folder + kUninstallShortcutName,
                   std::u16string());
}

}  // namespace

void CreateShortcuts(const std::u16string& installDir, bool desktopShortcut, std::uintptr_t owner) {
    // No separator is added here, so it has to come from `installDir` or the constant.
    const std::u16string console = installDir + std::u16string(kConsoleFile);
    if (desktopShortcut) {
        CreateDesktopShortcut(console, owner);
    }
    CreateStartMenuShortcuts(installDir, console);
    RegisterUninstallEntry(installDir);
}

}  // namespace kyt::installer
