// The installer's one window: the installation directory with the free space of its
// drive, the folder chooser and dropping of folders, the desktop-shortcut option, the
// licence link, and the install button that runs the installation on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "installer/existing/detection.h"
#include "installer/procedure/installer_host.h"
#include "kit/window_impl_base.h"

namespace kyt::kit {
class Button;
class Edit;
class Label;
class Option;
}  // namespace kyt::kit

namespace kyt::installer {

class CMainWnd : public kit::WindowImplBase, public InstallerHost {
  public:
    CMainWnd();
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    void SetModuleInstance(os::ModuleHandle module) { moduleInstance_ = module; }
    // The flag becomes true once the window is gone and the object deleted.
    void ReportGoneTo(bool* gone) { gone_ = gone; }
    bool Installing() const { return installing_; }

    // WindowImplBase, in the base's order.
    std::string GetWindowClassName() const override;
    void OnFinalMessage() override;
    void InitWindow() override;
    void OnClick(kit::Notify& notify) override;
    std::string GetSkinFile() override;
    intptr_t OnSysCommand(uint32_t message, uintptr_t wParam, intptr_t lParam,
                          bool& handled) override;
    intptr_t OnCreate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    intptr_t HandleCustomMessage(const kit::Message& message, bool& handled) override;
    // Added after the base's: the user changed the directory edit's text.
    void OnTextChanged(kit::Notify& notify);

    // InstallerHost, called from the worker thread: every value it reads was settled on
    // the window's thread before the worker started, or is kept in an atomic.
    std::u16string DirectoryText() override { return workerDirectory_; }
    bool DesktopShortcutWanted() override { return shortcutWanted_.load(); }
    const InstalledProduct& Installation() override { return installation_; }
    os::ModuleHandle PayloadModule() override { return moduleInstance_; }
    std::uintptr_t OwnerWindow() override { return ownerWindow_; }
    void SendInstallationEnded() override;

  private:
    void FindControls();
    void ShowInitialDirectory();
    // The label for the free space of the volume holding `path`.
    void UpdateFreeSpace(const std::u16string& path);
    void OnDirectoryButton();
    void StartInstallation();
    void OnFilesDropped(const std::vector<std::u16string>& paths);
    void OnInstallationEnded();
    void Warn(const std::u16string& text);
    // The directory of a found installation cannot change: it can only be overwritten.
    void WarnUpgradeOnly();

    kit::Button* closeBtn_ = nullptr;
    kit::Button* minBtn_ = nullptr;
    kit::Button* setDirBtn_ = nullptr;
    kit::Button* installationBtn_ = nullptr;
    kit::Label* spaseLab_ = nullptr;
    kit::Edit* dirPathEd_ = nullptr;
    kit::Option* quickOpt_ = nullptr;
    kit::Button* link_ = nullptr;

    os::ModuleHandle moduleInstance_ = nullptr;
    std::thread worker_;
    InstalledProduct installation_;
    bool installing_ = false;

    // What the worker reads, settled before it starts.
    std::u16string workerDirectory_;
    std::uintptr_t ownerWindow_ = 0;
    std::atomic<bool> shortcutWanted_{false};
    bool* gone_ = nullptr;
};

}  // namespace kyt::installer
