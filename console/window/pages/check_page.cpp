/*
 * Answers whether an operation on a path by a named program would be refused, by running
 * admin::Check over the stored config.db. Bind looks up the controls and routes the button to
 * Check, so it has to run first. Check gathers the request, reads the file afresh and passes its
 * outcome to Show, which fills the four labels. Nothing is kept between clicks but the control
 * pointers.
 */
#include "console/window/pages/check_page.h"

#include <string>

#include "admin/check.h"
#include "admin/config_store.h"
#include "common/text.h"
#include "console/state/console_texts.h"
#include "console/window/pages/page_colors.h"
#include "kit/controls/edit.h"
#include "kit/controls/option.h"

namespace kyt::console {
namespace {

struct OpChoice {
    const char* option;
    admin::CheckOp op;
};
// Index i here and in ops_ mean the same choice: Bind finds the control by it and Check takes the
// operation by it. A new operation needs the array size in the header changed too.
constexpr OpChoice kOps[6] = {
    {"CheckReadOpt", admin::CheckOp::Read},     {"CheckWriteOpt", admin::CheckOp::Write},
    {"CheckDeleteOpt", admin::CheckOp::Delete}, {"CheckExecOpt", admin::CheckOp::Exec},
    {"CheckCreateOpt", admin::CheckOp::Create}, {"CheckRenameOpt", admin::CheckOp::Rename},
};

// A place without its closing "\" decides for every name that begins the same way.
std::u16string Namesakes(bool covers) {
    return covers ? u"，没有结尾的“\\”，也覆盖同名开头的其他位置" : u"";
}

}  // namespace

CheckPage::CheckPage(PageHost& host) : host_(host) {}

void CheckPage::Bind() {
    kit::PaintManager& controls = host_.Controls();
    pathEd_ = controls.Find<kit::Edit>("CheckPathEd");
    processEd_ = controls.Find<kit::Edit>("CheckProcEd");
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        ops_[i] = controls.Find<kit::Option>(kOps[i].option);
    }
    answerLab_ = controls.Find<kit::Label>("CheckAnswerLab");
    taskLab_ = controls.Find<kit::Label>("CheckTaskLab");
    exceptLab_ = controls.Find<kit::Label>("CheckExceptLab");
    deviceLab_ = controls.Find<kit::Label>("CheckDeviceLab");
    host_.Route(kit::kNotifyClick, "CheckBtn", [this](kit::Notify&) { Check(); });
}

// Sets all four labels on each call, so an empty text wipes what an earlier answer left there.
void CheckPage::Show(const std::u16string& answer, kit::Color color, const std::u16string& task,
                     const std::u16string& exception, const std::u16string& device) {
    SetLabel(answerLab_, answer, color);
    SetLabel(taskLab_, task);
    SetLabel(exceptLab_, exception);
    SetLabel(deviceLab_, device, kQuietColor);
}

void CheckPage::Check() {
    admin::CheckRequest request;
    request.path = WideToUtf8(pathEd_->GetText());
    request.process = WideToUtf8(processEd_->GetText());
    request.productFolder = WideToUtf8(host_.Files().Folder());
    // With no option selected, request.op keeps the value CheckRequest gave it.
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        if (ops_[i]->IsSelected()) {
            request.op = kOps[i].op;
        }
    }
    std::string stored;
    // An empty file is reported like an unreadable one, and admin::Check is not run for either.
    if (admin::ReadStoredConfig(host_.Files().ConfigPath(), stored) != admin::StoreError::None ||
        stored.empty()) {
        Show(u"无法检测", kBadColor, u"无法读取配置文件 config.db", u"", u"");
        return;
    }
    std::string reason;
    const admin::CheckAnswer answer =
        admin::Check(stored, admin::MachineDriveMap(), request, reason);
    if (!answer.answered) {
        Show(u"无法检测", kBadColor, Utf8ToWide(reason), u"", u"");
        return;
    }
    const std::u16string device = u"驱动看到的路径：" + AnsiToWide(answer.devicePath);
    if (!answer.rulesSent) {
        Show(u"允许", kGoodColor, u"防护总开关已关闭，或没有可用的任务", u"", device);
        return;
    }
    // Task 0 means that no task decided, so a refusal then comes from self-protection. The joined
    // parts belong to the last branch alone, as + binds tighter than ?:. A refusal by task 2 on
    // D:\web reads "决定拦截的任务：第 2 个任务（D:\web）", with the namesake note after it if that flag is set.
    const std::u16string task =
        answer.task == 0
            ? (answer.refused ? u"由自我保护拦截：本软件文件夹中的文件只有本软件自己的程序可以"
                                u"删除或重命名"
                              : u"没有任务管辖此路径")
            : (answer.refused        ? u"决定拦截的任务：第 "
               : answer.recordedOnly ? u"记录它的任务（仅记录，不拦截）：第 "
                                     : u"决定的任务：第 ") +
                  NumberText(answer.task) + u" 个任务（" + Utf8ToWide(answer.taskPath) + u"）" +
                  Namesakes(answer.taskCoversNamesakes);
    const std::u16string exception = answer.exception.empty()
                                         ? u"没有例外位置适用"
                                         : u"适用的例外位置：" + Utf8ToWide(answer.exception) +
                                               Namesakes(answer.exceptionCoversNamesakes);
    // Has to come before the last Show, which knows just refused and allowed and would lose the
    // recorded case.
    if (answer.recordedOnly) {
        Show(u"不会被拦截，但会被记录（未拦截）", kRecordedColor, task, exception, device);
        return;
    }
    Show(answer.refused ? u"会被拦截" : u"允许", answer.refused ? kBadColor : kGoodColor, task,
         exception, device);
}

}  // namespace kyt::console
