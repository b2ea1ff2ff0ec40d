#include "common/config/protection_config.h"

#include <optional>

#include "common/config/config_document.h"
#include "common/config/config_reader.h"
#include "common/text.h"

namespace kyt {
namespace {

// Six consecutive flag elements starting at `first`.
std::array<bool, kProtectedKindCount> Flags(const ConfigTask& values, TaskElement first) {
    std::array<bool, kProtectedKindCount> flags{};
    for (size_t i = 0; i < kProtectedKindCount; ++i) {
        // Relies on the flag elements standing in the order of ProtectedKind: from NoRead, i = 1
        // is NoWrite and lands in the place of Modify.
        flags[i] = IsFlagOn(values[static_cast<TaskElement>(static_cast<size_t>(first) + i)]);
    }
    return flags;
}

std::optional<std::string> Convert(const PathPolicy& policy, std::string_view path, size_t limit) {
    std::string converted = policy.convert ? policy.convert(path) : std::string(path);
    if (converted.size() > limit)
        return std::nullopt;
    return converted;
}

void ReadExceptions(const ConfigTask& values, const PathPolicy& policy, ProtectionTask& task) {
    const std::string& sub = values[TaskElement::SubPath];
    // Needs task.deny filled already, which is why ReadOneTask sets it before calling here.
    if (task.deny[static_cast<size_t>(ProtectedKind::Read)] || sub.empty())
        return;
    // Set before the pieces are looked at: a SubPath of only separators still counts as read and
    // brings its allowances.
    task.exceptionsRead = true;
    for (const std::string& piece : SplitAnsi(sub, kExceptionSeparator, 0)) {
        // Counts kept exceptions, not pieces, so a piece over the limit leaves its place to a
        // later one.
        if (task.exceptions.size() == kMaxTaskExceptions)
            break;
        std::optional<std::string> converted = Convert(policy, piece, policy.maxExceptionBytes);
        if (converted)
            task.exceptions.push_back(std::move(*converted));
    }
    task.allow = Flags(values, TaskElement::SubYesRead);
}

std::optional<ProtectionTask> ReadOneTask(const ConfigTask& values, const PathPolicy& policy) {
    if (!IsFlagOn(values[TaskElement::Enabled]))
        return std::nullopt;
    const std::string& path = values[TaskElement::MainPath];
    if (path.empty() || path.size() > kMaxMainPathBytes)
        return std::nullopt;
    std::optional<std::string> converted = Convert(policy, path, policy.maxMainPathBytes);
    if (!converted)
        return std::nullopt;
    ProtectionTask task;
    task.mainPath = std::move(*converted);
    task.wholeFile = IsFlagOn(values[TaskElement::File]);
    task.audit = IsFlagOn(values[TaskElement::Audit]);
    task.deny = Flags(values, TaskElement::NoRead);
    ReadExceptions(values, policy, task);
    return task;
}

}  // namespace

ProtectionRead ReadProtection(std::string_view plaintext, const PathPolicy& policy,
                              ProtectionConfig& out) {
    out = ProtectionConfig{};
    if (!HasRootMarker(plaintext))
        return ProtectionRead::NoRootMarker;
    const std::string settings = SettingsText(plaintext);
    if (settings.empty())
        return ProtectionRead::NoSettings;
    const ConfigSettings values = ReadSettings(settings);
    out.settings.protectionEnabled = IsFlagOn(values[SettingElement::System]);
    out.settings.recordingEnabled = IsFlagOn(values[SettingElement::AutoLog]);
    out.settings.skipExplorerRecords = IsFlagOn(values[SettingElement::SysLog]);
    out.settings.selfGuardEnabled = IsFlagOn(values[SettingElement::ProtSelf]);
    out.settings.jsonLogEnabled = IsFlagOn(values[SettingElement::JsonLog]);
    for (const std::string& text : TaskTexts(plaintext)) {
        if (out.tasks.size() == kMaxProtectionTasks)
            break;
        std::optional<ProtectionTask> task = ReadOneTask(ReadTask(text), policy);
        if (task)
            out.tasks.push_back(std::move(*task));
    }
    return ProtectionRead::Ok;
}

}  // namespace kyt
