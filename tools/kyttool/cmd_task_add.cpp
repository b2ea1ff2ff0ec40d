// kyttool task add CONFIG WINPATH [--file] [--deny OPS] [--except PLACE]... [--allow OPS]
// [--disabled]: appends one task, paths in the form the service converts.
#include <filesystem>
#include <ostream>
#include <string>

#include "admin/task_edit.h"
#include "admin/task_path.h"
#include "common/config/config_document.h"
#include "common/config/protection_config.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_edit.h"
#include "tools/kyttool/task_ops.h"

namespace kyt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kyttool task add CONFIG WINPATH [--file] [--deny OPS] [--except PLACE]... "
    "[--allow OPS] [--disabled]\n"
    "  OPS: a comma list of read, write, delete, exec, create, rename\n";

// Without --deny a task guards the contents against change, as a web site needs.
constexpr const char* kDefaultDeny = "write,delete,create,rename";

// What ParseRequest gathers from the words before any file is opened. RunTaskAdd then uses config
// for loading, warning and saving, and draft for the new task.
struct AddRequest {
    std::string config;
    admin::TaskDraft draft;  // paths normalised, UTF-8
    bool allowGiven = false;
};

// The result is false in every case, so a check can be written as "check || Refuse(...)" and the
// message appears only when the check fails.
bool Refuse(Io& io, const std::string& reason) {
    io.err << "kyttool: " << reason << "\n" << kUsage;
    return false;
}

bool TakePath(const std::string& text, std::string& out, Io& io) {
    std::string reason;
    return admin::NormaliseTaskPath(text, out, reason) || Refuse(io, reason);
}

bool TakeOps(const std::string& text, OpsFlags& flags, Io& io) {
    return ParseOps(text, flags) || Refuse(io, "bad OPS '" + text + "'");
}

// Handles the option at args[i] and, when it takes a value, moves i onto that value. With "--deny"
// at index 3, i comes back as 4 and the caller's ++i goes on to index 5.
bool TakeOption(const Args& args, size_t& i, AddRequest& r, Io& io) {
    const std::string& word = args[i];
    if (word == "--file") {
        r.draft.wholeFile = true;
        return true;
    }
    if (word == "--disabled") {
        r.draft.enabled = false;
        return true;
    }
    // The two switches have returned by now; the options below use the next word, so there must be
    // one before ++i reads it.
    if (i + 1 >= args.size())
        return Refuse(io, "'" + word + "' needs a value");
    const std::string& value = args[++i];
    if (word == "--deny")
        return TakeOps(value, r.draft.deny, io);
    if (word == "--allow") {
        // Noted separately because ParseRequest must know that the option was present, whatever
        // flags its value set.
        r.allowGiven = true;
        return TakeOps(value, r.draft.allow, io);
    }
    if (word == "--except") {
        // The slot is added first and the normalised path is written straight into it. A refused
        // path leaves the slot behind, but the whole request is then dropped.
        r.draft.exceptions.emplace_back();
        return TakePath(value, r.draft.exceptions.back(), io);
    }
    return Refuse(io, "unknown option '" + word + "'");
}

bool ParseRequest(const Args& args, AddRequest& r, Io& io) {
    // Three words are the least: "add", CONFIG and WINPATH. Options therefore start at index 3.
    if (args.size() < 3)
        return Refuse(io, "CONFIG and WINPATH are needed");
    r.config = args[1];
    if (!TakePath(args[2], r.draft.path, io))
        return false;
    // The default is parsed before the options, so that a --deny on the command line comes after
    // it and not before.
    ParseOps(kDefaultDeny, r.draft.deny);
    for (size_t i = 3; i < args.size(); ++i) {
        if (!TakeOption(args, i, r, io))
            return false;
    }
    // Checked only after the loop, because --allow may stand before the --except it belongs to.
    if (r.allowGiven && r.draft.exceptions.empty())
        return Refuse(io, "--allow applies to exceptions; give one with --except");
    // The 64 in the message is written by hand and has to follow kMaxTaskExceptions if that
    // changes.
    if (r.draft.exceptions.size() > kMaxTaskExceptions)
        return Refuse(io, "at most 64 exceptions per task");
    return true;
}

void Warn(const AddRequest& r, Io& io) {
    // A bare "config.db" has no parent path, so it is made absolute first; the name of the folder
    // holding it can then be passed on.
    const std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::u8path(r.config)).parent_path();
    // Warnings go to stderr only. The task is still saved and the exit status does not change.
    for (admin::TaskWarning w : admin::StopsTheMachine(r.draft, folder.filename().u8string()))
        io.err << "kyttool: warning: " << admin::Describe(w, r.draft.path) << "\n";
}

}  // namespace

int RunTaskAdd(const Args& args, Io& io) {
    AddRequest request;
    if (!ParseRequest(args, request, io))
        return 2;
    ConfigDocument document;
    if (!LoadDocument(request.config, io, document))
        return 1;
    const admin::EditResult added = admin::AddTask(document, request.draft);
    // The command itself was well formed here, so the reason is printed without the usage text
    // that Refuse would add.
    if (added.error == admin::EditError::TooManyTasks) {
        io.err << "kyttool: " << added.detail << "\n";
        return 2;
    }
    if (added.error != admin::EditError::None) {
        Refuse(io, added.detail);
        return 2;
    }
    // Placed after the error checks, so a refused task gives its reason and no warnings.
    Warn(request, io);
    return SaveDocument(request.config, document, io) ? 0 : 1;
}

}  // namespace kyt::tool
