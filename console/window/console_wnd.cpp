/*
 * Runs the console's main window: it binds the pages to the skin's controls, switches between them
 * and feeds them snapshots. InitWindow either shows the password page or calls Unlock(), which
 * shows the tasks and starts the refresher. From then on the refresher's thread posts
 * kSnapshotReadyMessage, and the window's own thread takes the snapshot and hands it to the task
 * page. Pages reach back through PageHost, for instance to switch pages or to ask for a fresh read
 * after a change.
 */
#include "console/window/console_wnd.h"

#include <chrono>
#include <utility>

#include "admin/password.h"
#include "kit/controls/option.h"
#include "kit/controls/tab_layout.h"
#include "platform/msgbox.h"

namespace kyt::console {
namespace {

constexpr std::uint32_t kWindowIconId = 123;
constexpr std::chrono::milliseconds kRefreshInterval{1000};
constexpr char16_t kBoxCaption[] = u"提醒";

struct Tab {
    const char* name;
    PageId page;
};
// The editor and the password page have no tab; they are reached only through ShowPage().
constexpr Tab kTabs[] = {{"TabTasks", PageId::Tasks},
                         {"TabSettings", PageId::Settings},
                         {"TabLogs", PageId::Logs},
                         {"TabCheck", PageId::Check}};

}  // namespace

// The pages receive this window as their PageHost while it is still being built. The callbacks
// given to the task and password pages run only on later events, when editor_ and the bound
// controls exist.
CConsoleWnd::CConsoleWnd(std::u16string configPath)
    : files_(std::move(configPath)),
      tasks_(*this, [this](int index) { editor_.Open(index); }),
      editor_(*this),
      settings_(*this),
      logs_(*this),
      check_(*this),
      password_(*this, [this] { Unlock(); }) {}

CConsoleWnd::~CConsoleWnd() = default;

std::string CConsoleWnd::GetWindowClassName() const {
    return "ConsoleWnd";
}

void CConsoleWnd::OnFinalMessage() {
    // The refresher's thread ends with the window it posts to.
    refresher_.reset();
    WindowImplBase::OnFinalMessage();
    kit::PostQuitMessage(0);
}

// The order matters: the pages look up their controls in Bind(), and ShowPage() may call Open() on
// a page, which uses those controls. Binding therefore comes before the first page is shown.
void CConsoleWnd::InitWindow() {
    Native()->SetSmallIcon(static_cast<int>(kWindowIconId));
    kit::PaintManager& controls = GetPaintManager();
    pages_ = controls.Find<kit::TabLayout>("Pages");
    tabBar_ = controls.FindControl("TabBar");
    closeBtn_ = controls.FindControl("CloseBtn");
    minBtn_ = controls.FindControl("MinBtn");
    refreshBtn_ = controls.FindControl("RefreshBtn");
    tasks_.Bind();
    editor_.Bind();
    settings_.Bind();
    logs_.Bind();
    check_.Bind();
    password_.Bind();
    BindTabs();
    if (PasswordSet()) {
        // Nothing of the machine is read or shown before the password is given.
        tabBar_->SetVisible(false);
        ShowPage(PageId::Password);
        GetPaintManager().SetFocus(controls.FindControl("PassEd"));
    } else {
        Unlock();
    }
}

bool CConsoleWnd::PasswordSet() const {
    ConfigDocument document;
    return files_.Load(document) == admin::StoreError::None && admin::HasPassword(document);
}

void CConsoleWnd::Unlock() {
    tabBar_->SetVisible(true);
    ShowPage(PageId::Tasks);
    StartRefresher();
}

void CConsoleWnd::BindTabs() {
    for (const Tab& tab : kTabs) {
        // Copied into the handler, which outlives this loop.
        const PageId page = tab.page;
        Route(kit::kNotifySelectChanged, tab.name, [this, page](kit::Notify& notify) {
            // The notification can also come from a tab that is losing its selection; acting on
            // that one would switch back to the page being left.
            if (static_cast<kit::Option*>(notify.sender)->IsSelected()) {
                ShowPage(page);
            }
        });
    }
}

void CConsoleWnd::OnClick(kit::Notify& notify) {
    if (notify.sender == closeBtn_) {
        // Posted: the window must not be destroyed under the paint manager's click.
        PostMessage(kit::kWmSysCommand, kit::kScClose);
    } else if (notify.sender == minBtn_) {
        SendMessage(kit::kWmSysCommand, kit::kScMinimize);
    } else if (notify.sender == refreshBtn_ && refresher_) {
        refresher_->RefreshNow();
    }
}

std::string CConsoleWnd::GetSkinFile() {
    return "Main.xml";
}

intptr_t CConsoleWnd::HandleCustomMessage(const kit::Message& message, bool& handled) {
    // Without a refresher there is no mailbox to read, and ShowSnapshot() uses the pointer
    // unchecked.
    if (message.id == kSnapshotReadyMessage && refresher_) {
        ShowSnapshot();
        handled = true;
    } else if (message.id == kit::kWmNcLButtonDblClk) {
        handled = true;  // a fixed-size window: never maximised from the caption
    }
    return 0;
}

void CConsoleWnd::Route(const char* type, const char* control,
                        std::function<void(kit::Notify&)> handler) {
    AddNotifyRoute(type, std::move(handler), control);
}

// The enum value is used as the child index in "Pages", so PageId and the skin must keep the same
// order; PageId::Settings, for example, selects child 2. A page without a tab matches no entry of
// kTabs and leaves the tab bar as it was.
void CConsoleWnd::ShowPage(PageId page) {
    shown_ = page;
    pages_->SelectItem(static_cast<int>(page));
    for (const Tab& tab : kTabs) {
        if (tab.page == page) {
            GetPaintManager().Find<kit::Option>(tab.name)->Selected(true);
        }
    }
    // These two pages load their content each time they are shown; the tasks arrive with snapshots
    // instead.
    if (page == PageId::Settings) {
        settings_.Open();
    } else if (page == PageId::Logs) {
        logs_.Open();
    }
}

int CConsoleWnd::Ask(const std::u16string& text, std::uint32_t style) {
    return os::Boxes().Show(GetId(), text, kBoxCaption, style);
}

void CConsoleWnd::ConfigChanged() {
    // Before the password is given there is no refresher, and the request is dropped; its first
    // read comes when it starts.
    if (refresher_) {
        refresher_->RefreshNow();
    }
}

void CConsoleWnd::StartRefresher() {
    if (refresher_) {
        return;
    }
    // The window id and the path are copied for the refresher's callbacks, so its thread never
    // touches this object's members.
    const kit::WindowId id = Native()->Id();
    const std::u16string path = files_.ConfigPath();
    refresher_ =
        std::make_unique<StatusRefresher>([path] { return TakeSnapshot(path); },
                                          [id] {
                                              kit::Message ready;
                                              ready.id = kSnapshotReadyMessage;
                                              kit::CurrentPlatform().PostMessage(id, ready);
                                          },
                                          kRefreshInterval);
    refresher_->Start();
}

void CConsoleWnd::ShowSnapshot() {
    // The mailbox can be empty, because one snapshot may have replaced another before the first
    // message was handled; the second message then finds nothing to take.
    if (std::optional<ConsoleSnapshot> snapshot = refresher_->TakeLatest()) {
        tasks_.Show(*snapshot);
    }
    // The log page has no timer of its own and is driven by the snapshot messages, even when the
    // mailbox was empty.
    if (shown_ == PageId::Logs) {
        logs_.Tick();
    }
}

}  // namespace kyt::console
