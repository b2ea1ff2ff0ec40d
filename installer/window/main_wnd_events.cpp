// CMainWnd: what the user does in the window, and the messages it answers.
#include <string>

#include "common/file.h"
#include "common/shell_helpers.h"
#include "installer/installer_settings.h"
#include "installer/procedure/install_procedure.h"
#include "installer/product.h"
#include "installer/window/licence_page.h"
#include "installer/window/main_wnd.h"
#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/controls/option.h"
#include "platform/msgbox.h"

namespace kyt::installer {
namespace {

constexpr char kInstallIdle[] = "common/installation_no.png";
constexpr char kInstallBusy[] = "common/installation_start.png";

// The text must contain "%s": without it find returns npos and replace throws std::out_of_range.
// Just the first occurrence is filled in.
std::u16string WithVersion(std::u16string text, const std::u16string& version) {
    text.replace(text.find(u"%s"), 2, version);
    return text;
}

}  // namespace

void CMainWnd::OnClick(kit::Notify& notify) {
    if (notify.sender == closeBtn_) {
        kit::PostQuitMessage(0);
    } else if (notify.sender == minBtn_) {
        SendMessage(kit::kWmSysCommand, kit::kScMinimize);
    } else if (notify.sender == setDirBtn_) {
        OnDirectoryButton();
    } else if (notify.sender == installationBtn_) {
        StartInstallation();
    } else if (notify.sender == link_) {
        OpenLicencePage(kLicenceUrl);
    }
}

void CMainWnd::OnTextChanged(kit::Notify& notify) {
    if (notify.sender == dirPathEd_) {
        // Three characters are enough for a drive root: "D:\Kyt\App" gives "D:\". Shorter or empty
        // text is passed on as it stands, since substr from position 0 does not throw.
        UpdateFreeSpace(dirPathEd_->GetText().substr(0, 3));
    }
}

intptr_t CMainWnd::HandleCustomMessage(const kit::Message& message, bool& handled) {
    switch (message.id) {
        case kit::kWmDestroy:
            kit::PostQuitMessage(0);
            break;
        case kit::kWmNcLButtonDblClk:
            // Never maximised by a double click on the caption.
            handled = true;
            break;
        case kit::kWmDropFiles:
            OnFilesDropped(message.paths);
            break;
        case kInstallationEndedMessage:
            OnInstallationEnded();
            handled = true;
            break;
        default:
            break;
    }
    return 0;
}

void CMainWnd::OnDirectoryButton() {
    if (installing_) {
        return;
    }
    if (installation_.found) {
        WarnUpgradeOnly();
        return;
    }
    std::u16string chosen;
    if (ChooseFolder(u"", u"", chosen) && !chosen.empty()) {
        dirPathEd_->SetText(chosen);
        UpdateFreeSpace(chosen.substr(0, 3));
    }
}

void CMainWnd::StartInstallation() {
    // Set before the worker exists, so OnDirectoryButton refuses a new folder from here until
    // OnInstallationEnded clears the flag.
    installing_ = true;
    installationBtn_->SetBkImage(kInstallBusy);
    installationBtn_->SetEnabled(false);
    installationBtn_->SetText(u"安装中...");
    // The worker takes the edit's text once, at its start.
    workerDirectory_ = dirPathEd_->GetText();
    // This and workerDirectory_ must be written before the thread is created: the worker reads
    // them without a lock, and only the thread's start orders these writes before its reads.
    ownerWindow_ = GetId();
    // Assigning to a std::thread that is still joinable ends the process. The disabled button and
    // the detach in OnInstallationEnded keep worker_ empty by the time a second run can start.
    worker_ = std::thread(InstallWorker, static_cast<InstallerHost*>(this));
}

void CMainWnd::OnFilesDropped(const std::vector<std::u16string>& paths) {
    if (paths.empty()) {
        return;
    }
    // The found installation's folder is the one to overwrite, whatever is dropped.
    if (installation_.found) {
        WarnUpgradeOnly();
        return;
    }
    const std::u16string& first = paths.front();
    if (IsDirectoryPath(first)) {
        dirPathEd_->SetText(first);
        UpdateFreeSpace(first);
    } else {
        Warn(u"只支持拖拽目录！");
    }
}

void CMainWnd::OnInstallationEnded() {
    // The worker is still inside its SendMessage: let its handle go, never wait for it.
    if (worker_.joinable()) {
        worker_.detach();
    }
    if (installation_.found) {
        dirPathEd_->SetReadOnly(true);
    }
    // Undoes what StartInstallation did to the button, so that another run can be started from the
    // same window.
    installationBtn_->SetBkImage(kInstallIdle);
    installationBtn_->SetEnabled(true);
    installationBtn_->SetText(u"立即安装");
    installing_ = false;
}

void CMainWnd::WarnUpgradeOnly() {
    Warn(WithVersion(u"当前系统已安装%s版的Kyt·免费防篡改系统，只能进行覆盖安装升级。",
                     installation_.version));
}

void CMainWnd::Warn(const std::u16string& text) {
    os::Boxes().Show(GetId(), text, std::u16string(kBoxCaption), os::kBoxOk | os::kBoxIconWarning);
}

}  // namespace kyt::installer
