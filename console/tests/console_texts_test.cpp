// The texts that carry more than a word: the forbidden operations in their fixed order,
// the count lines and the error numbers.
#include <gtest/gtest.h>

#include "console/state/console_texts.h"

namespace kyt::console {
namespace {

// The flags are read by position, and the words of those set are joined by single spaces in that
// same order. In the third case indices 1, 3 and 5 are set, which gives 写 执行 重命名; no flag at all
// gives 无 rather than an empty text.
TEST(ConsoleTexts, DeniedOperationsInTheirOrder) {
    const struct {
        bool denied[6];
        const char16_t* text;
    } cases[] = {
        {{false, false, false, false, false, false}, u"无"},
        {{true, true, true, true, true, true}, u"读 写 删 执行 创建 重命名"},
        {{false, true, false, true, false, true}, u"写 执行 重命名"},
        {{false, false, false, false, true, false}, u"创建"},
    };
    for (const auto& c : cases) {
        TaskView task;
        std::copy(std::begin(c.denied), std::end(c.denied), std::begin(task.denied));
        EXPECT_EQ(DeniedText(task), c.text);
    }
}

// Audit mode shows only while the task is in force: a disabled or ignored task refuses
// and records nothing either way.
TEST(ConsoleTexts, StateOfATaskInAuditMode) {
    const struct {
        TaskEffect effect;
        bool audit;
        const char16_t* text;
    } cases[] = {
        {TaskEffect::Enabled, false, u"启用"},
        {TaskEffect::Enabled, true, u"仅记录"},
        {TaskEffect::Disabled, true, u"停用"},
        {TaskEffect::Ignored, true, u"无效"},
    };
    for (const auto& c : cases) {
        TaskView task;
        task.effect = c.effect;
        task.audit = c.audit;
        EXPECT_EQ(TaskEffectText(task), c.text);
    }
}

TEST(ConsoleTexts, CountsAndErrors) {
    TaskView task;
    EXPECT_EQ(ExceptionText(task), u"无");
    task.exceptionPlaces = 12;
    EXPECT_EQ(ExceptionText(task), u"12 处");
    task.namesakeExceptions = 2;
    EXPECT_EQ(ExceptionText(task), u"12 处（2 处覆盖同名）");
    task.path = u"D:\\web";
    EXPECT_EQ(TaskPathText(task), u"D:\\web");
    task.pathCoversNamesakes = true;
    EXPECT_EQ(TaskPathText(task), u"D:\\web（覆盖同名）");

    ServiceReading failed;
    failed.error = 1063;
    EXPECT_EQ(ServiceText(failed), u"无法查询（错误 1063）");
    ServiceReading paused;
    paused.condition = ServiceCondition::OtherState;
    paused.state = 7;
    EXPECT_EQ(DriverText(paused), u"状态 7");

    ConfigView config;
    config.status = ConfigStatus::Ok;
    config.tasks.resize(3);
    EXPECT_EQ(ConfigLine(config, u"C:\\G\\config.db"),
              u"配置文件：C:\\G\\config.db（共 3 项任务）");
    EXPECT_EQ(ProtectionText(config), u"已关闭");
    config.status = ConfigStatus::Missing;
    EXPECT_EQ(ProtectionText(config), u"未知");
}

}  // namespace
}  // namespace kyt::console
