/*
 * Asks for the access password and calls the unlocked_ callback once it matches. Each click on the
 * button runs the whole check again, against the config as it is at that moment.
 */
#include "console/window/pages/password_page.h"

#include <string>
#include <utility>

#include "admin/password.h"
#include "common/text.h"
#include "console/state/console_texts.h"
#include "console/window/pages/page_colors.h"
#include "kit/controls/edit.h"

namespace kyt::console {

PasswordPage::PasswordPage(PageHost& host, std::function<void()> unlocked)
    : host_(host), unlocked_(std::move(unlocked)) {}

void PasswordPage::Bind() {
    passEd_ = host_.Controls().Find<kit::Edit>("PassEd");
    errorLab_ = host_.Controls().Find<kit::Label>("PassErrLab");
    host_.Route(kit::kNotifyClick, "PassOkBtn", [this](kit::Notify&) { Check(); });
}

void PasswordPage::Check() {
    const std::string given = WideToUtf8(passEd_->GetText());
    // The field is emptied before the outcome is known, so the typed password does not stay in it
    // after any result.
    passEd_->SetText(u"");
    // Read now, not when the window opened: a password cleared or changed meanwhile counts.
    ConfigDocument document;
    // If the config cannot be loaded the page stays locked and shows the store's error; this does
    // not count as a wrong password.
    if (const admin::StoreError error = host_.Files().Load(document);
        error != admin::StoreError::None) {
        SetLabel(errorLab_, StoreErrorText(error), kBadColor);
        return;
    }
    if (!admin::CheckPassword(document.settings[SettingElement::SysPass], given)) {
        ++failures_;
        SetLabel(errorLab_,
                 u"密码错误（第 " + NumberText(static_cast<std::size_t>(failures_)) + u" 次）",
                 kBadColor);
        return;
    }
    // The old error is removed before the callback, which switches to another page.
    SetLabel(errorLab_, u"");
    unlocked_();
}

}  // namespace kyt::console
