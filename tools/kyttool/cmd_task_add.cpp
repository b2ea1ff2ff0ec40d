// kyttool task add CONFIG WINPATH [--file] [--deny OPS] [--except PLACE]... [--allow OPS]
// [--disabled]: appends one task, paths in the form the service converts.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/config/config_document.h"
#include "common/config/protection_config.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_edit.h"
#include "tools/kyttool/config_tool.h"
#include "tools/kyttool/task_ops.h"
#include "tools/kyttool/task_path.h"

namespace kyt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kyttool task add CONFIG WINPATH [--file] [--deny OPS] [--except PLACE]... "
    "[--allow OPS] [--disabled]\n"
    "  OPS: a comma list of read, write, delete, exec, create, rename\n";

// Without --deny a task guards the contents against change, as a web site needs.
constexpr const char* kDefaultDeny = "write,delete,create,rename";

struct AddRequest {
    std::string config;
    std::string path;  // normalised, UTF-8
    bool wholeFile = false;
    bool enabled = true;
    OpsFlags deny{};
    OpsFlags allow{};
    bool allowGiven = false;
    std::vector<std::string> exceptions;  // normalised, UTF-8
};

bool Refuse(Io& io, const std::string& reason) {
    io.err << "kyttool: " << reason << "\n" << kUsage;
    return false;
}

bool TakePath(const std::string& text, std::string& out, Io& io) {
    std::string reason;
    return NormaliseTaskPath(text, out, reason) || Refuse(io, reason);
}

bool TakeOps(const std::string& text, OpsFlags& flags, Io& io) {
    return ParseOps(text, flags) || Refuse(io, "bad OPS '" + text + "'");
}

bool TakeOption(const Args& args, size_t& i, AddRequest& r, Io& io) {
    const std::string& word = args[i];
    if (word == "--file") {
        r.wholeFile = true;
        return true;
    }
    if (word == "--disabled") {
        r.enabled = false;
        return true;
    }
    if (i + 1 >= args.size())
        return Refuse(io, "'" + word + "' needs a value");
    const std::string& value = args[++i];
    if (word == "--deny")
        return TakeOps(value, r.deny, io);
    if (word == "--allow") {
        r.allowGiven = true;
        return TakeOps(value, r.allow, io);
    }
    if (word == "--except") {
        r.exceptions.emplace_back();
        return TakePath(value, r.exceptions.back(), io);
    }
    return Refuse(io, "unknown option '" + word + "'");
}

bool ParseRequest(const Args& args, AddRequest& r, Io& io) {
    if (args.size() < 3)
        return Refuse(io, "CONFIG and WINPATH are needed");
    r.config = args[1];
    if (!TakePath(args[2], r.path, io))
        return false;
    ParseOps(kDefaultDeny, r.deny);
    for (size_t i = 3; i < args.size(); ++i) {
        if (!TakeOption(args, i, r, io))
            return false;
    }
    if (r.allowGiven && r.exceptions.empty())
        return Refuse(io, "--allow applies to exceptions; give one with --except");
    if (r.exceptions.size() > kMaxTaskExceptions)
        return Refuse(io, "at most 64 exceptions per task");
    return true;
}

bool ToAnsi(const std::string& utf8, std::string& ansi, Io& io) {
    return Utf8To936(utf8, ansi) ||
           Refuse(io, "'" + utf8 + "' holds a character code page 936 cannot store");
}

void SetFlags(ConfigTask& task, TaskElement first, const OpsFlags& flags) {
    for (size_t i = 0; i < kProtectedKindCount; ++i)
        task[static_cast<TaskElement>(static_cast<size_t>(first) + i)] = FlagText(flags[i]);
}

bool BuildTask(const AddRequest& r, ConfigTask& task, Io& io) {
    task[TaskElement::File] = FlagText(r.wholeFile);
    task[TaskElement::Enabled] = FlagText(r.enabled);
    SetFlags(task, TaskElement::NoRead, r.deny);
    if (!ToAnsi(r.path, task[TaskElement::MainPath], io))
        return false;
    if (task[TaskElement::MainPath].size() > kMaxMainPathBytes)
        return Refuse(io, "the path is longer than the service reads (1024 bytes)");
    if (r.exceptions.empty())
        return true;
    std::string joined;
    for (const std::string& place : r.exceptions) {
        std::string ansi;
        if (!ToAnsi(place, ansi, io))
            return false;
        joined += (joined.empty() ? "" : std::string(kExceptionSeparator)) + ansi;
    }
    task[TaskElement::SubPath] = joined;
    SetFlags(task, TaskElement::SubYesRead, r.allow);
    return true;
}

void WarnIfFatal(const AddRequest& r, Io& io) {
    const bool readOrExec = r.deny[static_cast<size_t>(ProtectedKind::Read)] ||
                            r.deny[static_cast<size_t>(ProtectedKind::Execute)];
    const std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path(r.config)).parent_path();
    if (readOrExec && StopsTheMachine(r.path, folder.filename().string()))
        io.err << "kyttool: warning: denying read or exec under " << r.path
               << " can stop Windows or KytGuard itself\n";
    if (r.deny[static_cast<size_t>(ProtectedKind::Read)] && !r.exceptions.empty())
        io.err << "kyttool: warning: the service ignores the exceptions of a task that "
                  "denies read\n";
}

}  // namespace

int RunTaskAdd(const Args& args, Io& io) {
    AddRequest request;
    if (!ParseRequest(args, request, io))
        return 2;
    ConfigDocument document;
    if (!LoadDocument(request.config, io, document))
        return 1;
    ConfigTask task;
    if (!BuildTask(request, task, io))
        return 2;
    if (request.enabled && EnabledTaskCount(document) >= kMaxProtectionTasks) {
        io.err << "kyttool: " << kTooManyTasks << "\n";
        return 2;
    }
    WarnIfFatal(request, io);
    document.tasks.push_back(task);
    return SaveDocument(request.config, document, io) ? 0 : 1;
}

}  // namespace kyt::tool
