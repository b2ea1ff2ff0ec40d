// CMainWnd: the overrides of the window base, its start-up and the worker's side.
#include "installer/window/main_wnd.h"

#include "installer/procedure/window_texts.h"
#include "installer/product.h"
#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/controls/option.h"

namespace kyt::installer {

CMainWnd::CMainWnd() {
    AddNotifyRoute(kit::kNotifyTextChanged, [this](kit::Notify& n) { OnTextChanged(n); });
    // The worker reads the option at its own time; it must not touch the control.
    AddNotifyRoute(
        kit::kNotifySelectChanged,
        [this](kit::Notify&) { shortcutWanted_.store(quickOpt_->IsSelected()); }, "QuickOpt");
}

CMainWnd::~CMainWnd() {
    // A worker still running ends with the process; its handle is only let go here.
    if (worker_.joinable()) {
        worker_.detach();
    }
}

std::string CMainWnd::GetWindowClassName() const {
    return "MainWnd";
}

void CMainWnd::OnFinalMessage() {
    WindowImplBase::OnFinalMessage();
    if (gone_ != nullptr) {
        *gone_ = true;
    }
    delete this;
}

void CMainWnd::InitWindow() {
    Native()->SetSmallIcon(static_cast<int>(kWindowIconId));
    FindControls();
    installing_ = false;
    shortcutWanted_.store(quickOpt_->IsSelected());
    ShowInitialDirectory();
    UpdateFreeSpace(dirPathEd_->GetText().substr(0, 3));
    DragAcceptFiles(true);
}

std::string CMainWnd::GetSkinFile() {
    return "Main.xml";
}

intptr_t CMainWnd::OnSysCommand(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                bool& handled) {
    if ((wParam & 0xFFF0) == kit::kScClose) {
        kit::PostQuitMessage(0);
        handled = true;
        return 0;
    }
    return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

intptr_t CMainWnd::OnCreate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled) {
    // The base's creation is the whole of it: style, paint manager, Main.xml, notifications,
    // then InitWindow.
    return WindowImplBase::OnCreate(message, wParam, lParam, handled);
}

void CMainWnd::SendInstallationEnded() {
    kit::Message ended;
    ended.id = kInstallationEndedMessage;
    kit::CurrentPlatform().SendMessage(ownerWindow_, ended);
}

void CMainWnd::FindControls() {
    kit::PaintManager& manager = GetPaintManager();
    closeBtn_ = manager.Find<kit::Button>("CloseBtn");
    minBtn_ = manager.Find<kit::Button>("MinBtn");
    setDirBtn_ = manager.Find<kit::Button>("SetDirBtn");
    installationBtn_ = manager.Find<kit::Button>("InstallationBtn");
    spaseLab_ = manager.Find<kit::Label>("SpaseLab");
    dirPathEd_ = manager.Find<kit::Edit>("DirPathEd");
    quickOpt_ = manager.Find<kit::Option>("QuickOpt");
    link_ = manager.Find<kit::Button>("Link");
}

void CMainWnd::ShowInitialDirectory() {
    installation_ = DetectInstallation();
    if (installation_.found) {
        dirPathEd_->SetReadOnly(true);
        dirPathEd_->SetText(installation_.directory);
    } else {
        dirPathEd_->SetText(ProposeInstallDirectory());
    }
}

void CMainWnd::UpdateFreeSpace(const std::u16string& path) {
    spaseLab_->SetText(FreeSpaceLabelFor(path).text);
}

}  // namespace kyt::installer
