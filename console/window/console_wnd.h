// The console's window: the caption, the tab bar and the pages (tasks, task editor,
// settings, logs, check, password). The product's state is read on a thread of its own
// every second and on request; every change is written to config.db at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/state/refresher.h"
#include "console/window/page_host.h"
#include "console/window/pages/check_page.h"
#include "console/window/pages/log_page.h"
#include "console/window/pages/password_page.h"
#include "console/window/pages/settings_page.h"
#include "console/window/pages/task_editor_page.h"
#include "console/window/pages/tasks_page.h"
#include "kit/window_impl_base.h"

namespace kyt::kit {
class Control;
class TabLayout;
}  // namespace kyt::kit

namespace kyt::console {

// Posted by the refresher's thread: a new snapshot waits in the mailbox.
inline constexpr std::uint32_t kSnapshotReadyMessage = kit::kWmUser + 1;

class CConsoleWnd : public kit::WindowImplBase, private PageHost {
  public:
    explicit CConsoleWnd(std::u16string configPath);
    ~CConsoleWnd() override;
    CConsoleWnd(const CConsoleWnd&) = delete;
    CConsoleWnd& operator=(const CConsoleWnd&) = delete;

    // WindowImplBase, in the base's order.
    std::string GetWindowClassName() const override;
    void OnFinalMessage() override;
    void InitWindow() override;
    void OnClick(kit::Notify& notify) override;
    std::string GetSkinFile() override;
    intptr_t HandleCustomMessage(const kit::Message& message, bool& handled) override;

  private:
    // PageHost.
    kit::PaintManager& Controls() override { return GetPaintManager(); }
    void Route(const char* type, const char* control,
               std::function<void(kit::Notify&)> handler) override;
    const ConsoleFiles& Files() const override { return files_; }
    void ShowPage(PageId page) override;
    int Ask(const std::u16string& text, std::uint32_t style) override;
    void ConfigChanged() override;

    void BindTabs();
    bool PasswordSet() const;
    void Unlock();
    void StartRefresher();
    void ShowSnapshot();

    ConsoleFiles files_;
    std::unique_ptr<StatusRefresher> refresher_;
    TasksPage tasks_;
    TaskEditorPage editor_;
    SettingsPage settings_;
    LogPage logs_;
    CheckPage check_;
    PasswordPage password_;
    PageId shown_ = PageId::Password;
    kit::TabLayout* pages_ = nullptr;
    kit::Control* tabBar_ = nullptr;
    kit::Control* closeBtn_ = nullptr;
    kit::Control* minBtn_ = nullptr;
    kit::Control* refreshBtn_ = nullptr;
};

}  // namespace kyt::console
