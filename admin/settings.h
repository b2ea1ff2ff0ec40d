// The switches of config.db's settings, as the service reads them (on only for "1"): the
// four the driver gets and the service's own JsonLog.
#pragma once

#include <array>
#include <string_view>

#include "common/config/config_document.h"

namespace kyt::admin {

enum class Switch { System, AutoLog, SysLog, ProtSelf, JsonLog };
inline constexpr std::array<Switch, 5> kSwitches = {Switch::System, Switch::AutoLog, Switch::SysLog,
                                                    Switch::ProtSelf, Switch::JsonLog};

struct ProtectionSettings {
    bool system = true;    // protection on
    bool autoLog = true;   // interceptions written to the log
    bool sysLog = false;   // explorer.exe's interceptions not recorded
    bool protSelf = true;  // the product guards its own files
    bool jsonLog = false;  // each day's log also as JSON lines ("YYYY-MM-DD.jsonl")
};

std::string_view SwitchName(Switch s);  // "System", "AutoLog", "SysLog", "ProtSelf", "JsonLog"
bool SwitchOn(const ConfigDocument& doc, Switch s);
void SetSwitch(ConfigDocument& doc, Switch s, bool on);

ProtectionSettings SettingsOf(const ConfigDocument& doc);
void SetSettings(ConfigDocument& doc, const ProtectionSettings& settings);

}  // namespace kyt::admin
