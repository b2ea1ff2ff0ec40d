#include "service/rule_set_image.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/config/protection_config.h"
#include "common/config/stored_form.h"
#include "platform/debug_output.h"
#include "service/ansi_format.h"

namespace kyt {
namespace {

std::string Num(int64_t value) {
    return std::to_string(value);
}
std::string Num(bool value) {
    return value ? "1" : "0";
}

void TraceSettings(const ProtectionSettings& s) {
    // The pattern is converted once, on the first call, and reused by later ones.
    static const std::string pattern =
        AnsiPattern(u"总开关=[%d] 日志=[%d] 忽略explorer.exe进程日志=[%d] 自我保护=[%d]\r\n");
    os::Debugger().WriteAnsi(
        FillPattern(pattern, {Num(s.protectionEnabled), Num(s.recordingEnabled),
                              Num(s.skipExplorerRecords), Num(s.selfGuardEnabled)}));
}

void TraceRule(size_t k, const ProtectionTask& task) {
    static const std::string pattern = AnsiPattern(
        u"第[%d]组  路径=[%s] 禁止读=[%d] 禁止写=[%d] 禁止删=[%d] 禁止执行=[%d] 禁止创建=[%d] "
        u"禁止重名=[%d]\r\n");
    const auto& d = task.deny;
    os::Debugger().WriteAnsi(
        FillPattern(pattern, {Num(static_cast<int64_t>(k)), task.mainPath, Num(d[0]), Num(d[1]),
                              Num(d[2]), Num(d[3]), Num(d[4]), Num(d[5])}));
}

// Only for a task in audit mode, so the traces of other tasks stay as they were.
void TraceAudit(size_t k) {
    static const std::string pattern = AnsiPattern(u"第[%d]组  仅记录，不拦截\r\n");
    os::Debugger().WriteAnsi(FillPattern(pattern, {Num(static_cast<int64_t>(k))}));
}

void TraceExceptions(const ProtectionTask& task) {
    static const std::string slot = AnsiPattern(u"第[%d]组白名单[%s]\r\n");
    static const std::string summary = AnsiPattern(
        u"白名单共[%d]组  允许读=[%d] 允许写=[%d] 允许删=[%d] 允许执行=[%d] 允许创建=[%d] "
        u"允许重名=[%d]\r\n");
    // Slots are numbered from 0 here, while the summary after the loop gives the count: two
    // exceptions trace as 0 and 1, then a total of 2.
    for (size_t j = 0; j < task.exceptions.size(); ++j) {
        os::Debugger().WriteAnsi(
            FillPattern(slot, {Num(static_cast<int64_t>(j)), task.exceptions[j]}));
    }
    const auto& a = task.allow;
    os::Debugger().WriteAnsi(
        FillPattern(summary, {Num(static_cast<int64_t>(task.exceptions.size())), Num(a[0]),
                              Num(a[1]), Num(a[2]), Num(a[3]), Num(a[4]), Num(a[5])}));
}

// The text must fit the field, since only the source length bounds the copy; the byte limits in
// DevicePathPolicy exist for this. No terminator is written, so a reader must go by the length.
void CopyText(std::string_view text, int32_t& length, uint8_t* field) {
    std::copy(text.begin(), text.end(), field);
    length = static_cast<int32_t>(text.size());
}

using EntryFlag = uint8_t wire::RuleEntry::*;

// In the order of ProtectedKind.
constexpr EntryFlag kDenyFlags[kProtectedKindCount] = {
    &wire::RuleEntry::denyRead,    &wire::RuleEntry::denyModify, &wire::RuleEntry::denyDelete,
    &wire::RuleEntry::denyExecute, &wire::RuleEntry::denyCreate, &wire::RuleEntry::denyRename,
};
// Must keep the same kind order as kDenyFlags, because FillEntry uses one index for both tables
// and for the task's two arrays.
constexpr EntryFlag kAllowFlags[kProtectedKindCount] = {
    &wire::RuleEntry::allowRead,    &wire::RuleEntry::allowModify, &wire::RuleEntry::allowDelete,
    &wire::RuleEntry::allowExecute, &wire::RuleEntry::allowCreate, &wire::RuleEntry::allowRename,
};

void FillEntry(const ProtectionTask& task, wire::RuleEntry& entry) {
    entry.matchMode = task.wholeFile ? 1 : 0;
    entry.audit = task.audit ? 1 : 0;
    for (size_t i = 0; i < kProtectedKindCount; ++i) {
        entry.*kDenyFlags[i] = task.deny[i] ? 1 : 0;
        entry.*kAllowFlags[i] = task.allow[i] ? 1 : 0;
    }
    CopyText(task.mainPath, entry.pathLength, entry.path);
    for (size_t j = 0; j < task.exceptions.size(); ++j) {
        wire::ExceptionSlot& slot = entry.exceptions[j];
        CopyText(task.exceptions[j], slot.length, slot.text);
    }
    entry.exceptionCount = static_cast<int32_t>(task.exceptions.size());
}

void FillImage(const ProtectionConfig& config, wire::RuleSetImage& image) {
    image.protectionEnabled = config.settings.protectionEnabled ? 1 : 0;
    image.selfGuardEnabled = config.settings.selfGuardEnabled ? 1 : 0;
    image.recordingEnabled = config.settings.recordingEnabled ? 1 : 0;
    image.skipExplorerRecords = config.settings.skipExplorerRecords ? 1 : 0;
    TraceSettings(config.settings);
    for (size_t k = 0; k < config.tasks.size(); ++k) {
        const ProtectionTask& task = config.tasks[k];
        FillEntry(task, image.rules[k]);
        TraceRule(k, task);
        if (task.audit)
            TraceAudit(k);
        if (task.exceptionsRead)
            TraceExceptions(task);
        image.ruleCount = static_cast<int32_t>(k + 1);
    }
}

// Limits of the image's fields; a longer converted path is skipped (see PathPolicy).
PathPolicy DevicePathPolicy(const DeviceDriveMap& driveMap) {
    PathPolicy policy;
    // The map is captured by reference, so the policy must not outlive it. Build uses the policy
    // only as a temporary within one call.
    policy.convert = [&driveMap](std::string_view path) { return ToDevicePath(driveMap, path); };
    policy.maxMainPathBytes = static_cast<size_t>(wire::kRulePathBytes);
    policy.maxExceptionBytes = static_cast<size_t>(wire::kExceptionTextBytes);
    return policy;
}

std::unique_ptr<wire::RuleSetImage> Build(std::string_view fileText, const DeviceDriveMap& driveMap,
                                          ProtectionSettings* settings) {
    fileText = fileText.substr(0, fileText.find('\0'));
    if (fileText.empty()) {
        os::Debugger().WriteWide(u"服务 strConfig.empty()\r\n");
        return nullptr;
    }
    ProtectionConfig config;
    switch (ReadProtection(DecipherFromText(fileText), DevicePathPolicy(driveMap), config)) {
        case ProtectionRead::NoRootMarker:
            os::Debugger().WriteWide(u"包头不正确！\r\n");
            return nullptr;
        case ProtectionRead::NoSettings:
            os::Debugger().WriteWide(u"系统设置不正确！\r\n");
            return nullptr;
        case ProtectionRead::Ok:
            break;
    }
    auto image = std::make_unique<wire::RuleSetImage>();  // value-initialised: all zero
    FillImage(config, *image);
    if (settings != nullptr) {
        *settings = config.settings;
    }
    return image;
}

}  // namespace

std::unique_ptr<wire::RuleSetImage> BuildRuleSetImage(std::string_view fileText,
                                                      const DeviceDriveMap& driveMap,
                                                      ProtectionSettings* settings) {
    try {
        return Build(fileText, driveMap, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;  // nothing is sent; the driver keeps the rules it has
    }
}

}  // namespace kyt
