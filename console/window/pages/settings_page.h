// The settings of config.db (master switch, interception log, explorer.exe's records,
// self-guard, the JSON log) and the console's access password.
#pragma once

#include <array>
#include <string>

#include "console/window/page_host.h"

namespace kyt::kit {
class Edit;
class Label;
class Option;
}  // namespace kyt::kit

namespace kyt::console {

class SettingsPage {
  public:
    explicit SettingsPage(PageHost& host);

    void Bind();
    // Shows the settings as config.db holds them now.
    void Open();

  private:
    void SaveSettings();
    void SetPassword();
    void ClearPassword();
    void ShowPasswordState(bool set);

    PageHost& host_;
    std::array<kit::Option*, 5> flags_{};  // System, AutoLog, SysLog, ProtSelf, JsonLog
    kit::Label* settingsMsgLab_ = nullptr;
    kit::Label* passStateLab_ = nullptr;
    kit::Label* passMsgLab_ = nullptr;
    kit::Edit* newPassEd_ = nullptr;
    kit::Edit* newPass2Ed_ = nullptr;
    kit::Control* clearPassBtn_ = nullptr;
};

}  // namespace kyt::console
