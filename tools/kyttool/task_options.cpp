/*
 * Reads the options of a task command and lays them over a draft. ParseTaskOptions tries each word
 * as a switch, then as --no-except, then as an option whose value is the next word. What was not
 * given stays empty, which is how ApplyTaskOptions tells it from a value of false. WarnAboutTask
 * only prints and changes nothing.
 */
#include "tools/kyttool/task_options.h"

#include <filesystem>
#include <ostream>

#include "admin/task_path.h"
#include "common/config/protection_config.h"

namespace kyt::tool {
namespace {

// The later word of a pair wins: "--audit --enforce" leaves audit false.
bool Flag(const std::string& word, TaskOptions& o) {
    if (word == "--file" || word == "--dir")
        o.wholeFile = word == "--file";
    else if (word == "--enabled" || word == "--disabled")
        o.enabled = word == "--enabled";
    else if (word == "--audit" || word == "--enforce")
        o.audit = word == "--audit";
    else
        return false;
    return true;
}

bool Valued(const std::string& word, const std::string& value, bool editing, TaskOptions& o,
            std::string& reason) {
    OpsFlags ops{};
    if (word == "--deny" || word == "--allow") {
        if (!ParseOps(value, ops)) {
            reason = "bad OPS '" + value + "'";
            return false;
        }
        (word == "--deny" ? o.deny : o.allow) = ops;
        return true;
    }
    std::string normal;
    // Tested before the value is normalised, so that an unknown option is reported as such and not
    // as a bad path.
    if (word != "--except" && !(editing && word == "--path")) {
        reason = "unknown option '" + word + "'";
        return false;
    }
    if (!admin::NormaliseTaskPath(value, normal, reason))
        return false;
    if (word == "--path") {
        o.path = normal;
    } else {
        // Marks the list as replaced: ApplyTaskOptions puts it in place of the task's exceptions
        // and does not add to them.
        o.exceptionsGiven = true;
        o.exceptions.push_back(normal);
    }
    return true;
}

}  // namespace

bool ParseTaskOptions(const Args& args, size_t from, bool editing, TaskOptions& o,
                      std::string& reason) {
    bool cleared = false;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (Flag(word, o))
            continue;
        if (editing && word == "--no-except") {
            cleared = o.exceptionsGiven = true;
            continue;
        }
        // The next word is the value whatever it looks like: "--deny --audit" fails with bad OPS
        // '--audit'.
        if (word.rfind("--", 0) == 0 && i + 1 < args.size()) {
            if (!Valued(word, args[i + 1], editing, o, reason))
                return false;
            ++i;
            continue;
        }
        reason = word.rfind("--", 0) == 0 ? "'" + word + "' needs a value"
                                          : "unexpected word '" + word + "'";
        return false;
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (cleared && !o.exceptions.empty()) {
        reason = "--no-except and --except contradict each other";
        return false;
    }
    return true;
}

// A false return can leave the draft partly changed, so the caller must then discard it.
bool ApplyTaskOptions(const TaskOptions& o, admin::TaskDraft& draft, std::string& reason) {
    draft.path = o.path.value_or(draft.path);
    draft.wholeFile = o.wholeFile.value_or(draft.wholeFile);
    draft.enabled = o.enabled.value_or(draft.enabled);
    draft.audit = o.audit.value_or(draft.audit);
    draft.deny = o.deny.value_or(draft.deny);
    if (o.exceptionsGiven)
        draft.exceptions = o.exceptions;
    // Asked once the list is final: exceptions the task already had are enough, but --no-except
    // with --allow is refused.
    if (o.allow && draft.exceptions.empty()) {
        reason = "--allow applies to exceptions; give one with --except";
        return false;
    }
    draft.allow = o.allow.value_or(draft.allow);
    // Allowances have no meaning without exceptions, so --no-except clears those the task had.
    if (draft.exceptions.empty())
        draft.allow = {};
    if (draft.exceptions.size() > kMaxTaskExceptions) {
        reason = "at most 64 exceptions per task";
        return false;
    }
    return true;
}

void WarnAboutTask(const std::string& config, const admin::TaskDraft& draft, Io& io) {
    // Made absolute first, because a bare "config.db" has an empty parent path and so no folder
    // name to pass on.
    const std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::u8path(config)).parent_path();
    for (admin::TaskWarning w : admin::StopsTheMachine(draft, folder.filename().u8string()))
        io.err << "kyttool: warning: " << admin::Describe(w, draft.path) << "\n";
}

}  // namespace kyt::tool
