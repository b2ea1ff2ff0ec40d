#include "console/window/pages/task_editor_page.h"

#include <utility>

#include "admin/task_places.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "console/state/console_texts.h"
#include "console/window/pages/edit_errors.h"
#include "console/window/pages/page_colors.h"
#include "kit/controls/edit.h"
#include "kit/controls/list.h"
#include "kit/controls/option.h"
#include "platform/msgbox.h"

namespace kyt::console {
namespace {

// In the order read, write, delete, exec, create, rename.
constexpr const char* kOperationWords[6] = {"Read", "Write", "Delete", "Exec", "Create", "Rename"};

// Strips spaces and tabs from both ends and keeps those inside. For " ab " the first kept position
// is 1 and the last is 2, so the length is 2 - 1 + 1 = 2. Blank text has to return early, since
// substr would throw when started at npos.
std::u16string Trimmed(const std::u16string& text) {
    const std::size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos) {
        return u"";
    }
    return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// A value without a case gives empty text. ConfirmWarnings still adds a newline for it, so the
// user is asked even then.
std::u16string WarningText(admin::TaskWarning warning) {
    switch (warning) {
        case admin::TaskWarning::WholeVolume:
            return u"此任务禁止读取或执行整个磁盘分区，Windows 将无法正常运行。";
        case admin::TaskWarning::WindowsFolder:
            return u"此任务禁止读取或执行 Windows 文件夹中的文件，Windows 将无法正常运行。";
        case admin::TaskWarning::ProductFolder:
            return u"此任务禁止读取或执行本软件的文件夹，防护服务和控制台将无法运行。";
        case admin::TaskWarning::ExceptionsIgnored:
            return u"此任务禁止读取，防护服务不会使用它的例外位置。";
    }
    return u"";
}

}  // namespace

TaskEditorPage::TaskEditorPage(PageHost& host) : host_(host) {}

void TaskEditorPage::Bind() {
    kit::PaintManager& controls = host_.Controls();
    titleLab_ = controls.Find<kit::Label>("EditorTitleLab");
    messageLab_ = controls.Find<kit::Label>("EditorMsgLab");
    pathEd_ = controls.Find<kit::Edit>("PathEd");
    exceptEd_ = controls.Find<kit::Edit>("ExceptEd");
    exceptList_ = controls.Find<kit::List>("ExceptList");
    folderOpt_ = controls.Find<kit::Option>("KindFolderOpt");
    fileOpt_ = controls.Find<kit::Option>("KindFileOpt");
    enabledChk_ = controls.Find<kit::Option>("EnabledChk");
    auditChk_ = controls.Find<kit::Option>("AuditChk");
    for (std::size_t i = 0; i < 6; ++i) {
        deny_[i] = controls.Find<kit::Option>(std::string("Deny") + kOperationWords[i] + "Chk");
        allow_[i] = controls.Find<kit::Option>(std::string("Allow") + kOperationWords[i] + "Chk");
    }
    host_.Route(kit::kNotifyClick, "BrowseBtn", [this](kit::Notify&) { Browse(); });
    host_.Route(kit::kNotifyClick, "AddExceptBtn", [this](kit::Notify&) { AddException(); });
    host_.Route(kit::kNotifyClick, "RemoveExceptBtn", [this](kit::Notify&) { RemoveException(); });
    host_.Route(kit::kNotifyClick, "SaveTaskBtn", [this](kit::Notify&) { Save(); });
    host_.Route(kit::kNotifyClick, "CancelTaskBtn",
                [this](kit::Notify&) { host_.ShowPage(PageId::Tasks); });
}

void TaskEditorPage::Open(int index) {
    admin::TaskDraft draft;
    bool namesakes = false;
    // The core refuses in an exception place every kind it does not allow there, reads
    // too: a new task allows reading in its exceptions unless unticked.
    draft.allow[0] = true;
    if (index >= 0) {
        ConfigDocument document;
        const admin::StoreError error = host_.Files().Load(document);
        if (error != admin::StoreError::None ||
            static_cast<std::size_t>(index) >= document.tasks.size()) {
            host_.Ask(error != admin::StoreError::None ? StoreErrorText(error)
                                                       : u"该任务已不存在，请刷新后再试",
                      os::kBoxOk | os::kBoxIconWarning);
            return;
        }
        const ConfigTask& task = document.tasks[static_cast<std::size_t>(index)];
        draft = admin::DraftOf(task);
        namesakes = admin::NamesakesOf(task).Any();
    }
    index_ = index;
    titleLab_->SetText(index < 0 ? u"添加任务"
                                 : u"编辑第 " + NumberText(static_cast<std::size_t>(index) + 1) +
                                       u" 个任务");
    ShowDraft(draft);
    Report(namesakes
               ? u"路径或例外位置没有结尾的“\\”，也覆盖以同样名称开头的其他位置；保存时将补上“\\”。"
               : u"");
    host_.ShowPage(PageId::Editor);
}

void TaskEditorPage::ShowDraft(const admin::TaskDraft& draft) {
    pathEd_->SetText(Utf8ToWide(draft.path));
    (draft.wholeFile ? fileOpt_ : folderOpt_)->Selected(true);
    enabledChk_->Selected(draft.enabled);
    auditChk_->Selected(draft.audit);
    for (std::size_t i = 0; i < 6; ++i) {
        deny_[i]->Selected(draft.deny[i]);
        allow_[i]->Selected(draft.allow[i]);
    }
    exceptions_ = draft.exceptions;
    exceptEd_->SetText(u"");
    ShowExceptions();
}

admin::TaskDraft TaskEditorPage::ReadDraft() const {
    admin::TaskDraft draft;
    draft.path = WideToUtf8(Trimmed(pathEd_->GetText()));
    draft.wholeFile = fileOpt_->IsSelected();
    draft.enabled = enabledChk_->IsSelected();
    draft.audit = auditChk_->IsSelected();
    for (std::size_t i = 0; i < 6; ++i) {
        draft.deny[i] = deny_[i]->IsSelected();
        draft.allow[i] = allow_[i]->IsSelected();
    }
    draft.exceptions = exceptions_;
    return draft;
}

// Keeps one row for each place in the same order, so that a row number is also an index into
// exceptions_; RemoveException relies on this.
void TaskEditorPage::ShowExceptions() {
    std::vector<std::vector<std::u16string>> rows;
    for (const std::string& place : exceptions_) {
        rows.push_back({Utf8ToWide(place)});
    }
    exceptList_->SetRows(std::move(rows));
}

void TaskEditorPage::Browse() {
    std::u16string chosen;
    if (ChooseFolder(u"", pathEd_->GetText(), chosen) && !chosen.empty()) {
        pathEd_->SetText(chosen);
        // The dialog yields a folder, so the kind is switched to match it, even if the file kind
        // was selected before.
        folderOpt_->Selected(true);
    }
}

void TaskEditorPage::AddException() {
    const std::u16string place = Trimmed(exceptEd_->GetText());
    if (place.empty()) {
        Report(u"请先输入例外位置");
        return;
    }
    exceptions_.push_back(WideToUtf8(place));
    exceptEd_->SetText(u"");
    ShowExceptions();
    // Selects the new last row, which exists only once ShowExceptions has run: with three places
    // this is row 2.
    exceptList_->SelectItem(static_cast<int>(exceptions_.size()) - 1);
    Report(u"");
}

void TaskEditorPage::RemoveException() {
    const int selected = exceptList_->GetCurSel();
    // Covers both no selection and a row beyond the vector, either of which would make the erase
    // below undefined.
    if (selected < 0 || static_cast<std::size_t>(selected) >= exceptions_.size()) {
        Report(u"请先在列表中选择要移除的例外位置");
        return;
    }
    exceptions_.erase(exceptions_.begin() + selected);
    ShowExceptions();
    Report(u"");
}

// Gathers all warnings into one question and returns true without asking when there are none. The
// second button, No, is the default, so pressing Enter does not save a dangerous task.
bool TaskEditorPage::ConfirmWarnings(const admin::TaskDraft& draft) {
    std::u16string text;
    for (admin::TaskWarning warning :
         admin::StopsTheMachine(draft, WideToUtf8(host_.Files().Folder()))) {
        text += WarningText(warning) + u"\n";
    }
    if (text.empty()) {
        return true;
    }
    return host_.Ask(text + u"仍要保存此任务吗？",
                     os::kBoxYesNo | os::kBoxIconWarning | os::kBoxDefaultButton2) == os::kIdYes;
}

void TaskEditorPage::Save() {
    // Read once, so the draft the user confirms is the same one that is stored.
    const admin::TaskDraft draft = ReadDraft();
    if (draft.path.empty()) {
        Report(u"请输入要保护的路径");
        return;
    }
    if (!ConfirmWarnings(draft)) {
        return;
    }
    const int index = index_;
    // The edit reports its result as text, and empty text means success. On failure the page stays
    // open with its input, so the user can correct it and save again.
    const std::u16string failure = host_.Files().Change([&draft, index](ConfigDocument& document) {
        return EditErrorText(
            index < 0 ? admin::AddTask(document, draft)
                      : admin::ReplaceTask(document, static_cast<std::size_t>(index), draft));
    });
    if (!failure.empty()) {
        Report(failure);
        return;
    }
    host_.ConfigChanged();
    host_.ShowPage(PageId::Tasks);
}

// One colour is enough, because callers pass either a complaint or empty text that clears the last
// one.
void TaskEditorPage::Report(const std::u16string& text) {
    SetLabel(messageLab_, text, kBadColor);
}

}  // namespace kyt::console
