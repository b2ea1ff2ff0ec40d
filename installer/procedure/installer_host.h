// What the installation worker needs of the installer window (CMainWnd implements it):
// the values it reads once at its start, the owner of its message boxes, and the
// installation-ended message it sends back synchronously.
#pragma once

#include <cstdint>
#include <string>

#include "installer/existing/detection.h"
#include "platform/processes.h"

namespace kyt::installer {

// Sent to the window (wParam 0, lParam 0) when an installation ends without success.
inline constexpr std::uint32_t kInstallationEndedMessage = 6690;

class InstallerHost {
  public:
    virtual ~InstallerHost() = default;
    // The text of the directory edit `DirPathEd`.
    virtual std::u16string DirectoryText() = 0;
    // Whether the option `QuickOpt` is selected.
    virtual bool DesktopShortcutWanted() = 0;
    // The detection result of the window's start (never repeated).
    virtual const InstalledProduct& Installation() = 0;
    // The module whose resources are the payload (the installer's own executable).
    virtual os::ModuleHandle PayloadModule() = 0;
    // The window handle that owns the worker's message boxes.
    virtual std::uintptr_t OwnerWindow() = 0;
    // SendMessage(window, kInstallationEndedMessage, 0, 0): returns once the window has
    // restored its controls.
    virtual void SendInstallationEnded() = 0;
};

}  // namespace kyt::installer
