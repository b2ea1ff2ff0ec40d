// kyttool task list|add|edit|remove|enable|disable CONFIG ...: the tasks of a config.db.
// Every change rewrites the whole file; refused input leaves it untouched.
#include <ostream>
#include <string>

#include "admin/task_edit.h"
#include "admin/task_places.h"
#include "admin/text_936.h"
#include "common/config/config_document.h"
#include "common/config/protection_config.h"
#include "common/text.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_edit.h"
#include "tools/kyttool/config_tool.h"
#include "tools/kyttool/task_ops.h"

namespace kyt::tool {
namespace {

// Printed for an unknown subcommand and for bad arguments of list, remove, enable and disable; add
// and edit print their own texts from cmd_task_add.cpp.
constexpr const char* kUsage =
    "usage: kyttool task list CONFIG\n"
    "       kyttool task add CONFIG WINPATH [--file|--dir] [--deny OPS] [--except PLACE]... "
    "[--allow OPS] [--enabled|--disabled] [--audit|--enforce]\n"
    "       kyttool task edit CONFIG N [--path WINPATH] [--file|--dir] [--deny OPS] "
    "[--except PLACE]... [--no-except] [--allow OPS] [--enabled|--disabled] "
    "[--audit|--enforce]\n"
    "       kyttool task remove|enable|disable CONFIG N\n"
    "  OPS: a comma list of read, write, delete, exec, create, rename\n"
    "  --audit: the task records what it would refuse and refuses nothing; task list shows\n"
    "  its denied operations in lower case\n";

// An empty reason prints the usage alone. The status is 2 for bad arguments, against 1 when the
// file cannot be loaded or saved.
int UsageError(Io& io, const std::string& reason) {
    if (!reason.empty())
        io.err << "kyttool: " << reason << "\n";
    io.err << kUsage;
    return 2;
}

// "1 on dir -WD-CN ------ C:\web | C:\web\up": number, state, type, denied (lower case
// in audit mode), allowed, path, then each exception after " | ".
void ListTask(size_t number, const ConfigTask& task, std::ostream& out) {
    out << number << " " << (IsFlagOn(task[TaskElement::Enabled]) ? "on" : "off") << " "
        << (IsFlagOn(task[TaskElement::File]) ? "file" : "dir") << " " << DeniedMask(task) << " "
        << OpsMask(task, TaskElement::SubYesRead) << " "
        << Utf8From936(task[TaskElement::MainPath]);
    for (const std::string& piece : SplitAnsi(task[TaskElement::SubPath], "|", 0))
        out << " | " << Utf8From936(piece);
    out << "\n";
}

// Texts read from a file without their closing "\", on stderr: the list itself keeps
// its format.
void NoteNamesakes(size_t number, const ConfigTask& task, const std::string& config,
                   std::ostream& err) {
    // The indexes in found.exceptions count the pieces of SubPath, so the split below must cut the
    // text the same way as NamesakesOf does.
    const admin::Namesakes found = admin::NamesakesOf(task);
    const auto pieces = SplitAnsi(task[TaskElement::SubPath], "|", 0);
    std::vector<std::string> texts;
    if (found.path)
        texts.push_back("path " + admin::Utf8From936(task[TaskElement::MainPath]));
    for (size_t i : found.exceptions)
        texts.push_back("exception " + admin::Utf8From936(pieces[i]));
    // The suggested command needs no options: task edit turns the task into a draft and saves it
    // again in the stored form, which adds the closing "\".
    for (const std::string& text : texts)
        err << "kyttool: note: task " << number << "'s " << NamesakeNote(text)
            << "; 'kyttool task edit " << config << " " << number << "' saves it with the \\\n";
}

int List(const Args& args, Io& io) {
    // args[0] is the word "list" itself, so two words mean exactly one CONFIG.
    if (args.size() != 2)
        return UsageError(io, "");
    ConfigDocument document;
    if (!LoadDocument(args[1], io, document))
        return 1;
    // Numbers shown to the user start at 1, the same numbers that ParseTaskNumber takes back in
    // remove, enable, disable and edit.
    for (size_t i = 0; i < document.tasks.size(); ++i)
        ListTask(i + 1, document.tasks[i], io.out);
    // A second pass, so the notes are written after the last task instead of between the lines of
    // the list.
    for (size_t i = 0; i < document.tasks.size(); ++i)
        NoteNamesakes(i + 1, document.tasks[i], args[1], io.err);
    return FinishOutput(io);
}

// Works on the document in memory and writes it only in the last step, so each earlier return
// leaves the file as it was.
int Change(const Args& args, Io& io) {
    if (args.size() != 3)
        return UsageError(io, "");
    ConfigDocument document;
    if (!LoadDocument(args[1], io, document))
        return 1;
    size_t number = 0;
    // With three tasks "3" is accepted and becomes index 2 below, while "0" and "4" are refused
    // with the count in the message.
    if (!ParseTaskNumber(args[2], document.tasks.size(), number))
        return UsageError(io, "no task " + args[2] + " (the file has " +
                                  std::to_string(document.tasks.size()) + ")");
    // RunTask lets only three words through to here, so whatever is not "remove" sets the flag:
    // "enable" passes true and "disable" passes false.
    const admin::EditResult result =
        args[0] == "remove" ? admin::RemoveTask(document, number - 1)
                            : admin::SetTaskEnabled(document, number - 1, args[0] == "enable");
    if (result.error != admin::EditError::None)
        return UsageError(io, result.detail);
    return SaveDocument(args[1], document, io) ? 0 : 1;
}

}  // namespace

// args still starts with the subcommand when it is handed on, so CONFIG is args[1] in each
// handler.
int RunTask(const Args& args, Io& io) {
    if (args.empty())
        return UsageError(io, "");
    const std::string& sub = args[0];
    if (sub == "list")
        return List(args, io);
    if (sub == "add")
        return RunTaskAdd(args, io);
    if (sub == "edit")
        return RunTaskEdit(args, io);
    if (sub == "remove" || sub == "enable" || sub == "disable")
        return Change(args, io);
    return UsageError(io, "unknown task command '" + sub + "'");
}

}  // namespace kyt::tool
