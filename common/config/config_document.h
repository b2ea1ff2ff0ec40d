// The plaintext document of config.db: a settings block and a list of tasks, each a set
// of tagged elements found by marker search. Values are narrow text in code page 936,
// kept exactly as they stand in the file (no escaping exists).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kyt {

inline constexpr std::string_view kRootMarker = "<KytGuard>";
inline constexpr std::string_view kTaskTerminator = "<#@#>";
inline constexpr std::string_view kProductVersion = "3.0.0.0";

// In the order in which the writer puts them. JsonLog ("1": each day's log also as JSON
// lines) came after the six the installer writes; the writer leaves it out while it is
// empty, so the installer's document stays as it was. Every reader finds settings by
// marker search, and no other element's markers occur in "<JsonLog>" or "</JsonLog>".
enum class SettingElement : size_t {
    System,
    Version,
    SysPass,
    AutoLog,
    SysLog,
    ProtSelf,
    JsonLog,
    Count
};

// In the order in which the writer puts them. The six prohibitions and the six
// allowances are in the order of the rule entry's bytes 1-6 and 7-12. Audit ("1": the
// task records what it would refuse and refuses nothing) came after the elements of the
// installer's tasks; the writer leaves it out while it is empty, so a task without it
// stays as it was. Every reader finds a task's elements by marker search, and no other
// element's markers occur in "<Audit>" or "</Audit>".
enum class TaskElement : size_t {
    File,
    Enabled,
    Audit,
    NoRead,
    NoWrite,
    NoDelete,
    NoExe,
    NoCreate,
    NoRaname,
    MainPath,
    SubPath,
    SubYesRead,
    SubYesWrite,
    SubYesDelete,
    SubYesExe,
    SubYesCreate,
    SubYesRaname,
    Count
};

inline constexpr size_t kSettingCount = static_cast<size_t>(SettingElement::Count);
inline constexpr size_t kTaskElementCount = static_cast<size_t>(TaskElement::Count);

std::string_view ElementName(SettingElement element);
std::string_view ElementName(TaskElement element);

// A list of element texts indexed by an element enum.
template <class Element, size_t N>
struct ElementValues {
    std::array<std::string, N> values;
    std::string& operator[](Element e) { return values[static_cast<size_t>(e)]; }
    const std::string& operator[](Element e) const { return values[static_cast<size_t>(e)]; }
    bool operator==(const ElementValues& other) const { return values == other.values; }
};

using ConfigSettings = ElementValues<SettingElement, kSettingCount>;
using ConfigTask = ElementValues<TaskElement, kTaskElementCount>;

struct ConfigDocument {
    ConfigSettings settings;
    std::vector<ConfigTask> tasks;
};

// The settings the installer writes: System 1, the given version, no password,
// AutoLog 1, SysLog 0, ProtSelf 1.
ConfigSettings InstallerSettings(std::string_view version = kProductVersion);

// A flag is on only for the exact text "1".
inline bool IsFlagOn(std::string_view text) {
    return text == "1";
}
inline std::string FlagText(bool on) {
    return on ? "1" : "0";
}

// The text between "<name>" and the first "</name>" after it; empty when either is missing.
std::string ExtractElement(std::string_view text, std::string_view name);

}  // namespace kyt
