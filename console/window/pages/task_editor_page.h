// The task editor: the protected path (typed or chosen), file or folder tree, enabled,
// audit mode (仅记录，不拦截), the six forbidden operations, the exception places and their six
// allowances. Saving checks the task the way the service will read it and warns before a task that
// would stop Windows or the product itself.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "admin/task_edit.h"
#include "console/window/page_host.h"

namespace kyt::kit {
class Edit;
class Label;
class List;
class Option;
}  // namespace kyt::kit

namespace kyt::console {

class TaskEditorPage {
  public:
    explicit TaskEditorPage(PageHost& host);

    void Bind();
    // Opens the editor on a new task (-1) or on task `index` as config.db holds it now;
    // false with a message when that task cannot be read.
    void Open(int index);

  private:
    void ShowDraft(const admin::TaskDraft& draft);
    admin::TaskDraft ReadDraft() const;
    void ShowExceptions();
    void Browse();
    void AddException();
    void RemoveException();
    void Save();
    bool ConfirmWarnings(const admin::TaskDraft& draft);
    void Report(const std::u16string& text);

    PageHost& host_;
    int index_ = -1;
    std::vector<std::string> exceptions_;
    kit::Label* titleLab_ = nullptr;
    kit::Label* messageLab_ = nullptr;
    kit::Edit* pathEd_ = nullptr;
    kit::Edit* exceptEd_ = nullptr;
    kit::List* exceptList_ = nullptr;
    kit::Option* folderOpt_ = nullptr;
    kit::Option* fileOpt_ = nullptr;
    kit::Option* enabledChk_ = nullptr;
    kit::Option* auditChk_ = nullptr;
    std::array<kit::Option*, 6> deny_{};
    std::array<kit::Option*, 6> allow_{};
};

}  // namespace kyt::console
