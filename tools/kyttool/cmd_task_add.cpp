// kyttool task add CONFIG WINPATH [OPTIONS] and task edit CONFIG N [OPTIONS]: one task
// appended, or one task saved again with the options changed, in the stored form of the
// writers (a folder and its exception places with their closing "\").
#include <ostream>
#include <string>

#include "admin/task_edit.h"
#include "admin/task_path.h"
#include "common/config/config_document.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_edit.h"
#include "tools/kyttool/task_ops.h"
#include "tools/kyttool/task_options.h"

namespace kyt::tool {
namespace {

constexpr const char* kAddUsage =
    "usage: kyttool task add CONFIG WINPATH [--file|--dir] [--deny OPS] [--except PLACE]... "
    "[--allow OPS] [--enabled|--disabled] [--audit|--enforce]\n"
    "  OPS: a comma list of read, write, delete, exec, create, rename\n"
    "  --audit: record what the task would refuse, refuse nothing\n";
constexpr const char* kEditUsage =
    "usage: kyttool task edit CONFIG N [--path WINPATH] [--file|--dir] [--deny OPS] "
    "[--except PLACE]... [--no-except] [--allow OPS] [--enabled|--disabled] "
    "[--audit|--enforce]\n"
    "  OPS: a comma list of read, write, delete, exec, create, rename; an option not given\n"
    "  keeps the task's value, --except replaces its exception places\n";

// Without --deny a task guards the contents against change, as a web site needs.
constexpr const char* kDefaultDeny = "write,delete,create,rename";

int Refuse(Io& io, const std::string& reason, const char* usage) {
    io.err << "kyttool: " << reason << "\n" << usage;
    return 2;
}

// The edit's outcome: refused input exits 2 and the file stays as it was.
int Finish(const std::string& config, const admin::EditResult& result,
           const admin::TaskDraft& draft, ConfigDocument& document, Io& io, const char* usage) {
    if (result.error == admin::EditError::TooManyTasks) {
        io.err << "kyttool: " << result.detail << "\n";
        return 2;
    }
    if (result.error != admin::EditError::None)
        return Refuse(io, result.detail, usage);
    WarnAboutTask(config, draft, io);
    return SaveDocument(config, document, io) ? 0 : 1;
}

}  // namespace

int RunTaskAdd(const Args& args, Io& io) {
    if (args.size() < 3)
        return Refuse(io, "CONFIG and WINPATH are needed", kAddUsage);
    admin::TaskDraft draft;
    TaskOptions options;
    std::string reason;
    ParseOps(kDefaultDeny, draft.deny);
    if (!admin::NormaliseTaskPath(args[2], draft.path, reason) ||
        !ParseTaskOptions(args, 3, false, options, reason) ||
        !ApplyTaskOptions(options, draft, reason))
        return Refuse(io, reason, kAddUsage);
    ConfigDocument document;
    if (!LoadDocument(args[1], io, document))
        return 1;
    const admin::EditResult added = admin::AddTask(document, draft);
    return Finish(args[1], added, draft, document, io, kAddUsage);
}

int RunTaskEdit(const Args& args, Io& io) {
    if (args.size() < 3)
        return Refuse(io, "CONFIG and N are needed", kEditUsage);
    TaskOptions options;
    std::string reason;
    if (!ParseTaskOptions(args, 3, true, options, reason))
        return Refuse(io, reason, kEditUsage);
    ConfigDocument document;
    if (!LoadDocument(args[1], io, document))
        return 1;
    size_t number = 0;
    if (!ParseTaskNumber(args[2], document.tasks.size(), number))
        return Refuse(
            io,
            "no task " + args[2] + " (the file has " + std::to_string(document.tasks.size()) + ")",
            kEditUsage);
    admin::TaskDraft draft = admin::DraftOf(document.tasks[number - 1]);
    if (!ApplyTaskOptions(options, draft, reason))
        return Refuse(io, reason, kEditUsage);
    const admin::EditResult replaced = admin::ReplaceTask(document, number - 1, draft);
    return Finish(args[1], replaced, draft, document, io, kEditUsage);
}

}  // namespace kyt::tool
