/*
 * Reads and writes the on/off switches held as flag texts in a config document's settings.
 * ElementOf ties a switch to its element, and the single-switch functions go through it;
 * SettingsOf and SetSettings build on those to move the whole group at once.
 */
#include "admin/settings.h"

namespace kyt::admin {
namespace {

SettingElement ElementOf(Switch s) {
    switch (s) {
        case Switch::System:
            return SettingElement::System;
        case Switch::AutoLog:
            return SettingElement::AutoLog;
        case Switch::SysLog:
            return SettingElement::SysLog;
        case Switch::ProtSelf:
            return SettingElement::ProtSelf;
        case Switch::JsonLog:
            return SettingElement::JsonLog;
    }
    // Reached only by a value outside the enumerators, which is then treated as System.
    return SettingElement::System;
}

}  // namespace

std::string_view SwitchName(Switch s) {
    return ElementName(ElementOf(s));
}

bool SwitchOn(const ConfigDocument& doc, Switch s) {
    return IsFlagOn(doc.settings[ElementOf(s)]);
}

void SetSwitch(ConfigDocument& doc, Switch s, bool on) {
    doc.settings[ElementOf(s)] = FlagText(on);
}

// The values are positional, so their order must match the members of ProtectionSettings; a new
// switch needs a place here and in SetSettings.
ProtectionSettings SettingsOf(const ConfigDocument& doc) {
    return ProtectionSettings{SwitchOn(doc, Switch::System), SwitchOn(doc, Switch::AutoLog),
                              SwitchOn(doc, Switch::SysLog), SwitchOn(doc, Switch::ProtSelf),
                              SwitchOn(doc, Switch::JsonLog)};
}

void SetSettings(ConfigDocument& doc, const ProtectionSettings& settings) {
    SetSwitch(doc, Switch::System, settings.system);
    SetSwitch(doc, Switch::AutoLog, settings.autoLog);
    SetSwitch(doc, Switch::SysLog, settings.sysLog);
    SetSwitch(doc, Switch::ProtSelf, settings.protSelf);
    SetSwitch(doc, Switch::JsonLog, settings.jsonLog);
}

}  // namespace kyt::admin
