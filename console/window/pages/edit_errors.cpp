/*
 * Turns the result of a task edit into the sentence shown to the administrator, with an empty text
 * standing for success.
 */
#include "console/window/pages/edit_errors.h"

#include "common/text.h"

namespace kyt::console {

std::u16string EditErrorText(const admin::EditResult& result) {
    switch (result.error) {
        case admin::EditError::None:
            return u"";
        case admin::EditError::BadPath:
            return u"保护路径无效：须为带盘符的完整路径（如 D:\\wwwroot），且不含 * ? \" < > | "
                   u"等字符";
        case admin::EditError::BadException:
            // Only this case uses the detail, to name the exception place that was rejected.
            return u"例外位置无效（" + Utf8ToWide(result.detail) + u"）";
        case admin::EditError::TooManyTasks:
            return u"最多只能启用 64 个任务，请先停用或删除一个任务";
        case admin::EditError::TooManyExceptions:
            return u"一个任务最多只能有 64 个例外位置";
        case admin::EditError::NoSuchTask:
            return u"该任务已不存在（配置文件已被改动），请刷新后再试";
    }
    // Reached only by a value outside the cases above, so an unlisted error still gives a
    // non-empty text and is not taken for success.
    return u"无法修改任务";
}

}  // namespace kyt::console
