#include "common/config/config_document.h"

#include "common/text.h"

namespace kyt {
namespace {

constexpr std::string_view kSettingNames[kSettingCount] = {
    "System", "Version", "SysPass", "AutoLog", "SysLog", "ProtSelf", "JsonLog",
};

// "Raname" is how every program of the product spells it.
constexpr std::string_view kTaskNames[kTaskElementCount] = {
    "File",        "Enabled",      "Audit",     "NoRead",       "NoWrite",      "NoDelete",
    "NoExe",       "NoCreate",     "NoRaname",  "MainPath",     "SubPath",      "SubYesRead",
    "SubYesWrite", "SubYesDelete", "SubYesExe", "SubYesCreate", "SubYesRaname",
};

}  // namespace

std::string_view ElementName(SettingElement element) {
    return kSettingNames[static_cast<size_t>(element)];
}

std::string_view ElementName(TaskElement element) {
    return kTaskNames[static_cast<size_t>(element)];
}

ConfigSettings InstallerSettings(std::string_view version) {
    ConfigSettings settings;
    settings[SettingElement::System] = "1";
    settings[SettingElement::Version] = std::string(version);
    settings[SettingElement::AutoLog] = "1";
    settings[SettingElement::SysLog] = "0";
    settings[SettingElement::ProtSelf] = "1";
    return settings;
}

// The name alone selects the element, so to read one task's value the text must be narrowed to
// that task first.
std::string ExtractElement(std::string_view text, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    return TextBetween(text, open, close);
}

}  // namespace kyt
