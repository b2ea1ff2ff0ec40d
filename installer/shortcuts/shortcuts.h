// Makes the installation reachable: the optional desktop shortcut, the start-menu folder
// with the console's and the uninstaller's shortcuts, and the uninstall entry.
#pragma once

#include <cstdint>
#include <string>

namespace kyt::installer {

// Only a failed desktop shortcut is told to the user ("创建快捷方式失败!", a box owned by
// `owner`); nothing here stops the installation.
void CreateShortcuts(const std::u16string& installDir, bool desktopShortcut, std::uintptr_t owner);

// HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\KytGuard" in the 64-bit view.
// Failures go to the debugger output only; a value that cannot be written does not stop
// the next one.
void RegisterUninstallEntry(const std::u16string& installDir);

}  // namespace kyt::installer
