// The options of kyttool task add and task edit: what was given, and a draft changed by
// it. An option not given leaves the draft's value (add: the defaults, edit: the task's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "admin/task_edit.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/task_ops.h"

namespace kyt::tool {

struct TaskOptions {
    std::optional<std::string> path;  // --path (edit)
    std::optional<bool> wholeFile;    // --file / --dir
    std::optional<bool> enabled;      // --enabled / --disabled
    std::optional<bool> audit;        // --audit / --enforce
    std::optional<OpsFlags> deny;
    std::optional<OpsFlags> allow;
    bool exceptionsGiven = false;         // --except or --no-except (edit): a new list
    std::vector<std::string> exceptions;  // normalised
};

// Options from args[from] on; `editing` also takes --path and --no-except. False with a
// one-line reason.
bool ParseTaskOptions(const Args& args, size_t from, bool editing, TaskOptions& options,
                      std::string& reason);

// The draft with the given options applied; false with a reason when the result is not
// a task (allowances without exceptions, more than 64 exceptions).
bool ApplyTaskOptions(const TaskOptions& options, admin::TaskDraft& draft, std::string& reason);

// "kyttool: warning: ..." for each way the draft would stop the machine of `config`.
void WarnAboutTask(const std::string& config, const admin::TaskDraft& draft, Io& io);

}  // namespace kyt::tool
