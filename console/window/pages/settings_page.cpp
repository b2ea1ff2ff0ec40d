/*
 * Edits the five protection flags and the console's access password, both kept in config.db. Open
 * fills the page from the file; saving the flags, setting the password and clearing it are
 * separate actions, so one does not store the others' pending input. Each writes through
 * ConsoleFiles::Change, whose result is the error text to show, empty on success. Bind has to run
 * before any of them.
 */
#include "console/window/pages/settings_page.h"

#include "admin/password.h"
#include "admin/settings.h"
#include "common/text.h"
#include "console/window/pages/page_colors.h"
#include "kit/controls/edit.h"
#include "kit/controls/option.h"
#include "platform/msgbox.h"

namespace kyt::console {
namespace {

// The order is shared with FlagsOf and with the indexes in SaveSettings: position 3, for instance,
// is protSelf in all three. Reordering one alone would store a tick under another setting.
constexpr const char* kFlagBoxes[5] = {"SystemChk", "AutoLogChk", "SysLogChk", "ProtSelfChk",
                                       "JsonLogChk"};

std::array<bool, 5> FlagsOf(const ConfigDocument& document) {
    const admin::ProtectionSettings settings = admin::SettingsOf(document);
    return {settings.system, settings.autoLog, settings.sysLog, settings.protSelf,
            settings.jsonLog};
}

}  // namespace

SettingsPage::SettingsPage(PageHost& host) : host_(host) {}

void SettingsPage::Bind() {
    kit::PaintManager& controls = host_.Controls();
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        flags_[i] = controls.Find<kit::Option>(kFlagBoxes[i]);
    }
    settingsMsgLab_ = controls.Find<kit::Label>("SettingsMsgLab");
    passStateLab_ = controls.Find<kit::Label>("PassStateLab");
    passMsgLab_ = controls.Find<kit::Label>("PassMsgLab");
    newPassEd_ = controls.Find<kit::Edit>("NewPassEd");
    newPass2Ed_ = controls.Find<kit::Edit>("NewPass2Ed");
    clearPassBtn_ = controls.FindControl("ClearPassBtn");
    host_.Route(kit::kNotifyClick, "SaveSettingsBtn", [this](kit::Notify&) { SaveSettings(); });
    host_.Route(kit::kNotifyClick, "SetPassBtn", [this](kit::Notify&) { SetPassword(); });
    host_.Route(kit::kNotifyClick, "ClearPassBtn", [this](kit::Notify&) { ClearPassword(); });
}

// Clears messages from an earlier visit, then reloads, so ticks that were not saved are dropped.
// If loading fails, the boxes and the password state keep what they showed before.
void SettingsPage::Open() {
    SetLabel(settingsMsgLab_, u"");
    SetLabel(passMsgLab_, u"");
    ConfigDocument document;
    if (const admin::StoreError error = host_.Files().Load(document);
        error != admin::StoreError::None) {
        SetLabel(settingsMsgLab_, StoreErrorText(error), kBadColor);
        return;
    }
    const std::array<bool, 5> flags = FlagsOf(document);
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        flags_[i]->Selected(flags[i]);
    }
    ShowPasswordState(admin::HasPassword(document));
}

// Takes the state from the caller, so after a successful change the label and button follow
// without reading the file again.
void SettingsPage::ShowPasswordState(bool set) {
    SetLabel(passStateLab_, set ? u"已设置（启动控制台时需输入）" : u"未设置", kQuietColor);
    clearPassBtn_->SetEnabled(set);
}

void SettingsPage::SaveSettings() {
    admin::ProtectionSettings settings;
    settings.system = flags_[0]->IsSelected();
    settings.autoLog = flags_[1]->IsSelected();
    settings.sysLog = flags_[2]->IsSelected();
    settings.protSelf = flags_[3]->IsSelected();
    settings.jsonLog = flags_[4]->IsSelected();
    // The callback's empty string reports no error of its own; failure can still carry one from
    // the load or the write.
    const std::u16string failure = host_.Files().Change([&settings](ConfigDocument& document) {
        admin::SetSettings(document, settings);
        return std::u16string();
    });
    if (!failure.empty()) {
        SetLabel(settingsMsgLab_, failure, kBadColor);
        return;
    }
    SetLabel(settingsMsgLab_, u"设置已保存", kGoodColor);
    // Reached after a successful write, so the state read again is the new one.
    host_.ConfigChanged();
}

void SettingsPage::SetPassword() {
    const std::string password = WideToUtf8(newPassEd_->GetText());
    // An empty password has to stop here: admin::SetPassword takes "" as removal, as ClearPassword
    // uses it, so it would clear the password without the question asked there.
    if (password.empty()) {
        SetLabel(passMsgLab_, u"请输入新密码", kBadColor);
        return;
    }
    if (newPass2Ed_->GetText() != newPassEd_->GetText()) {
        SetLabel(passMsgLab_, u"两次输入的密码不一致", kBadColor);
        return;
    }
    const std::u16string failure = host_.Files().Change([&password](ConfigDocument& document) {
        return admin::SetPassword(document, password)
                   ? std::u16string()
                   : std::u16string(u"系统无法提供随机数，密码未设置");
    });
    // Both boxes are emptied before the result is looked at, so the typed password does not stay
    // in them after a failure either. The earlier returns leave them filled for correction.
    newPassEd_->SetText(u"");
    newPass2Ed_->SetText(u"");
    if (!failure.empty()) {
        SetLabel(passMsgLab_, failure, kBadColor);
        return;
    }
    SetLabel(passMsgLab_, u"密码已设置", kGoodColor);
    ShowPasswordState(true);
}

void SettingsPage::ClearPassword() {
    // The second button, No, is the default, so pressing Enter keeps the password; any answer but
    // Yes changes nothing.
    if (host_.Ask(u"清除密码后，任何人都可以打开控制台。确定要清除吗？",
                  os::kBoxYesNo | os::kBoxIconQuestion | os::kBoxDefaultButton2) != os::kIdYes) {
        return;
    }
    const std::u16string failure = host_.Files().Change([](ConfigDocument& document) {
        admin::SetPassword(document, "");
        return std::u16string();
    });
    if (!failure.empty()) {
        SetLabel(passMsgLab_, failure, kBadColor);
        return;
    }
    SetLabel(passMsgLab_, u"密码已清除", kGoodColor);
    ShowPasswordState(false);
}

}  // namespace kyt::console
