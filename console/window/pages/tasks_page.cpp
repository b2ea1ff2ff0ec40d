#include "console/window/pages/tasks_page.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "admin/task_edit.h"
#include "common/text.h"
#include "console/state/console_texts.h"
#include "console/window/pages/edit_errors.h"
#include "console/window/pages/page_colors.h"
#include "kit/controls/button.h"
#include "kit/controls/label.h"
#include "kit/controls/list.h"
#include "platform/msgbox.h"

namespace kyt::console {
namespace {

// Every condition other than Running gets the bad colour.
kit::Color ColorOf(const ServiceReading& reading) {
    return reading.condition == ServiceCondition::Running ? kGoodColor : kBadColor;
}

// Pads each part to two digits, so 9:5:7 becomes 09:05:07. That takes 8 characters and the
// terminator, and snprintf cuts off anything beyond the buffer.
std::u16string UpdatedText(const os::LocalTime& at) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", at.hour, at.minute, at.second);
    return u"刷新于 " + Utf8ToWide(text);
}

std::vector<std::u16string> RowOf(std::size_t number, const TaskView& task) {
    return {NumberText(number),   TaskKindText(task), TaskPathText(task),
            TaskEffectText(task), DeniedText(task),   ExceptionText(task)};
}

}  // namespace

TasksPage::TasksPage(PageHost& host, std::function<void(int)> edit)
    : host_(host), edit_(std::move(edit)) {}

void TasksPage::Bind() {
    kit::PaintManager& controls = host_.Controls();
    serviceLab_ = controls.Find<kit::Label>("ServiceLab");
    driverLab_ = controls.Find<kit::Label>("DriverLab");
    protectionLab_ = controls.Find<kit::Label>("ProtectionLab");
    configLab_ = controls.Find<kit::Label>("ConfigLab");
    updatedLab_ = controls.Find<kit::Label>("UpdatedLab");
    messageLab_ = controls.Find<kit::Label>("TaskMsgLab");
    list_ = controls.Find<kit::List>("TaskList");
    editBtn_ = controls.Find<kit::Button>("EditTaskBtn");
    removeBtn_ = controls.Find<kit::Button>("RemoveTaskBtn");
    enableBtn_ = controls.Find<kit::Button>("EnableTaskBtn");
    disableBtn_ = controls.Find<kit::Button>("DisableTaskBtn");
    host_.Route(kit::kNotifyClick, "AddTaskBtn", [this](kit::Notify&) { edit_(-1); });
    // The selection is checked again here, because -1 passed to edit_ would open the editor on a
    // new task.
    host_.Route(kit::kNotifyClick, "EditTaskBtn", [this](kit::Notify&) {
        if (Selected() >= 0) {
            edit_(Selected());
        }
    });
    host_.Route(kit::kNotifyClick, "RemoveTaskBtn", [this](kit::Notify&) { Remove(); });
    host_.Route(kit::kNotifyClick, "EnableTaskBtn", [this](kit::Notify&) { SetEnabled(true); });
    host_.Route(kit::kNotifyClick, "DisableTaskBtn", [this](kit::Notify&) { SetEnabled(false); });
    host_.Route("itemselect", "TaskList", [this](kit::Notify&) { UpdateButtons(); });
    host_.Route("itemactivate", "TaskList", [this](kit::Notify&) {
        if (Selected() >= 0) {
            edit_(Selected());
        }
    });
    // No snapshot has been shown yet, so taskCount_ is 0, Selected gives -1 and the four buttons
    // that need a task start disabled.
    UpdateButtons();
}

void TasksPage::Show(const ConsoleSnapshot& snapshot) {
    SetLabel(serviceLab_, ServiceText(snapshot.service), ColorOf(snapshot.service));
    SetLabel(driverLab_, DriverText(snapshot.driver), ColorOf(snapshot.driver));
    // The protection label is good only if the configuration was read and protection is on; an
    // unreadable configuration counts as bad.
    const bool known = snapshot.config.status == ConfigStatus::Ok;
    SetLabel(protectionLab_, ProtectionText(snapshot.config),
             known && snapshot.config.protectionOn ? kGoodColor : kBadColor);
    SetLabel(configLab_, ConfigLine(snapshot.config, host_.Files().ConfigPath()),
             known ? kTextColor : kBadColor);
    SetLabel(updatedLab_, UpdatedText(snapshot.takenAt), kQuietColor);
    ShowTasks(snapshot.config);
}

void TasksPage::ShowTasks(const ConfigView& config) {
    std::vector<std::vector<std::u16string>> rows;
    taskEnabled_.clear();
    for (std::size_t i = 0; i < config.tasks.size(); ++i) {
        rows.push_back(RowOf(i + 1, config.tasks[i]));
        // Any effect other than Disabled counts as enabled, so a task that is switched on but has
        // some other effect still offers the disable button.
        taskEnabled_.push_back(config.tasks[i].effect != TaskEffect::Disabled);
    }
    // Has to be taken before the rows are moved into the list.
    taskCount_ = rows.size();
    list_->SetRows(std::move(rows));
    UpdateButtons();
}

// Gives -1 for a selection beyond the tasks last shown: if the list shrinks from five rows to two
// while row 4 is selected, the result is -1. A result of 0 or more is therefore a valid index into
// taskEnabled_.
int TasksPage::Selected() const {
    const int selected = list_->GetCurSel();
    return selected >= 0 && static_cast<std::size_t>(selected) < taskCount_ ? selected : -1;
}

void TasksPage::UpdateButtons() {
    const int selected = Selected();
    const bool any = selected >= 0;
    // The test of any comes first, so taskEnabled_ is not indexed with -1.
    const bool enabled = any && taskEnabled_[static_cast<std::size_t>(selected)];
    editBtn_->SetEnabled(any);
    removeBtn_->SetEnabled(any);
    enableBtn_->SetEnabled(any && !enabled);
    disableBtn_->SetEnabled(any && enabled);
}

void TasksPage::Report(const std::u16string& text, bool bad) {
    SetLabel(messageLab_, text, bad ? kBadColor : kTextColor);
}

void TasksPage::Remove() {
    // Read once before the question, so the number the user confirms and the index removed come
    // from the same value.
    const int selected = Selected();
    if (selected < 0) {
        return;
    }
    const std::u16string number = NumberText(static_cast<std::size_t>(selected) + 1);
    if (host_.Ask(u"确定要删除第 " + number + u" 个任务吗？",
                  os::kBoxYesNo | os::kBoxIconQuestion) != os::kIdYes) {
        return;
    }
    const auto index = static_cast<std::size_t>(selected);
    // Change returns the failure as text, and an empty string means the task was removed.
    const std::u16string failure = host_.Files().Change([index](ConfigDocument& document) {
        return EditErrorText(admin::RemoveTask(document, index));
    });
    if (!failure.empty()) {
        Report(failure, true);
        return;
    }
    // Later tasks move up by one: after index 1 of three is removed, the former third task has
    // index 1. Clearing the selection keeps a second click from hitting it.
    list_->SelectItem(-1);
    Report(u"已删除第 " + number + u" 个任务", false);
    host_.ConfigChanged();
}

// Unlike Remove, this asks no question and keeps the selection, since no task changes its index.
void TasksPage::SetEnabled(bool enabled) {
    const int selected = Selected();
    if (selected < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(selected);
    const std::u16string failure = host_.Files().Change([index, enabled](ConfigDocument& document) {
        return EditErrorText(admin::SetTaskEnabled(document, index, enabled));
    });
    if (!failure.empty()) {
        Report(failure, true);
        return;
    }
    const std::u16string number = NumberText(static_cast<std::size_t>(selected) + 1);
    Report((enabled ? u"已启用第 " : u"已停用第 ") + number + u" 个任务", false);
    host_.ConfigChanged();
}

}  // namespace kyt::console
