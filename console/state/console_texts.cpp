#include "console/state/console_texts.h"

#include "common/text.h"

namespace kyt::console {
namespace {

// The words of one service's states; the error and the states without a word of their own
// read alike for both.
struct StateWords {
    // ServiceText and DriverText fill these by position. All have the same type, so a changed
    // order would still compile and show the wrong words.
    const char16_t* notInstalled;
    const char16_t* stopped;
    const char16_t* startPending;
    const char16_t* stopPending;
    const char16_t* running;
};

std::u16string StateText(const ServiceReading& reading, const StateWords& words) {
    switch (reading.condition) {
        case ServiceCondition::NotInstalled:
            return words.notInstalled;
        case ServiceCondition::Stopped:
            return words.stopped;
        case ServiceCondition::StartPending:
            return words.startPending;
        case ServiceCondition::StopPending:
            return words.stopPending;
        case ServiceCondition::Running:
            return words.running;
        case ServiceCondition::OtherState:
            return u"状态 " + NumberText(reading.state);
        // Takes Unknown, the one condition in which `error` explains the reading: error 5 gives
        // "无法查询（错误 5）".
        default:
            return u"无法查询（错误 " + NumberText(reading.error) + u"）";
    }
}

}  // namespace

std::u16string NumberText(std::size_t value) {
    // Decimal digits are ASCII, so reading them as UTF-8 loses nothing.
    return Utf8ToWide(std::to_string(value));
}

std::u16string ServiceText(const ServiceReading& reading) {
    return StateText(reading, {u"未安装", u"已停止", u"正在启动", u"正在停止", u"运行中"});
}

std::u16string DriverText(const ServiceReading& reading) {
    return StateText(reading, {u"未安装", u"未加载", u"正在加载", u"正在卸载", u"已加载"});
}

std::u16string ProtectionText(const ConfigView& config) {
    // protectionOn keeps its default false when the file could not be used; without this test such
    // a file would be shown as protection switched off.
    if (config.status != ConfigStatus::Ok) {
        return u"未知";
    }
    return config.protectionOn ? u"已开启" : u"已关闭";
}

std::u16string ConfigLine(const ConfigView& config, const std::u16string& path) {
    switch (config.status) {
        case ConfigStatus::Ok:
            return u"配置文件：" + path + u"（共 " + NumberText(config.tasks.size()) + u" 项任务）";
        case ConfigStatus::Missing:
            return u"未找到配置文件：" + path;
        case ConfigStatus::Unreadable:
            return u"配置文件为空或无法读取：" + path;
        // Undecipherable ends up here.
        default:
            return u"配置文件无法解密（已损坏或不是本产品的文件）：" + path;
    }
}

std::u16string TaskKindText(const TaskView& task) {
    return task.file ? u"文件" : u"目录";
}

std::u16string TaskPathText(const TaskView& task) {
    return task.pathCoversNamesakes ? task.path + u"（覆盖同名）" : task.path;
}

std::u16string TaskEffectText(const TaskView& task) {
    switch (task.effect) {
        case TaskEffect::Enabled:
            return task.audit ? u"仅记录" : u"启用";
        case TaskEffect::Disabled:
            return u"停用";
        default:
            return u"无效";
    }
}

std::u16string DeniedText(const TaskView& task) {
    // Same order as TaskView::denied, which is indexed in step with it.
    static const char16_t* const kWords[6] = {u"读", u"写", u"删", u"执行", u"创建", u"重命名"};
    std::u16string text;
    for (std::size_t i = 0; i < 6; ++i) {
        if (task.denied[i]) {
            // The space goes in only once there is text before it: write and execute denied give
            // "写 执行".
            text += (text.empty() ? u"" : u" ") + std::u16string(kWords[i]);
        }
    }
    return text.empty() ? u"无" : text;
}

std::u16string ExceptionText(const TaskView& task) {
    if (task.exceptionPlaces == 0) {
        return u"无";
    }
    const std::u16string places = NumberText(task.exceptionPlaces) + u" 处";
    if (task.namesakeExceptions == 0) {
        return places;
    }
    return places + u"（" + NumberText(task.namesakeExceptions) + u" 处覆盖同名）";
}

}  // namespace kyt::console
