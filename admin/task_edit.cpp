/*
 * Turns a user's task draft into the stored form of a config.db task and back, and applies such
 * tasks to a document held in memory. On the way in, BuildTask normalises each path, closes it
 * with "\" for a folder task and converts it to code page 936. The edits build or copy a task
 * aside, check the index and the limit of 64 enabled tasks, and write to the document as their
 * last step, so an error leaves it as it was. Task indexes count from 0, disabled tasks included.
 */
#include "admin/task_edit.h"

#include "admin/task_path.h"
#include "admin/task_places.h"
#include "admin/text_936.h"
#include "common/config/protection_config.h"
#include "common/text.h"

namespace kyt::admin {
namespace {

// The 64 is written out here while Fits compares with kMaxProtectionTasks, so a change of the
// limit must touch both.
constexpr const char* kTooManyTasks =
    "the service reads at most 64 enabled tasks; disable or remove one first";

EditResult Error(EditError error, std::string detail) {
    return EditResult{error, std::move(detail)};
}

// Works only while the six flags of a group stand next to each other in TaskElement, in the
// draft's order: read, write, delete, exec, create, rename.
TaskElement Nth(TaskElement first, size_t i) {
    return static_cast<TaskElement>(static_cast<size_t>(first) + i);
}

void SetFlags(ConfigTask& task, TaskElement first, const std::array<bool, 6>& flags) {
    for (size_t i = 0; i < flags.size(); ++i)
        task[Nth(first, i)] = FlagText(flags[i]);
}

// Normalised (a folder with its closing "\") and in code page 936, or the reason it
// cannot be.
bool StoredPath(const std::string& utf8, bool folder, std::string& ansi, std::string& reason) {
    std::string normal;
    if (!NormaliseTaskPath(utf8, normal, reason))
        return false;
    // The "\" is added while the text is still UTF-8, where a byte 5C is always a real backslash.
    // In code page 936 it can be the second byte of a character.
    if (Utf8To936(folder ? FolderPlace(normal) : normal, ansi))
        return true;
    reason = "'" + utf8 + "' holds a character code page 936 cannot store";
    return false;
}

// Readers cut SubPath at every byte 7C, also the second byte of a character such as
// 弢 (8F 7C): the pieces would be other places ("\" alone is found in every path).
bool StoredException(const std::string& utf8, bool folder, std::string& ansi, std::string& reason) {
    if (!StoredPath(utf8, folder, ansi, reason))
        return false;
    // The converted bytes are searched, since in UTF-8 the byte 7C never occurs inside a character
    // and the clash would not show.
    if (ansi.find('|') == std::string::npos)
        return true;
    reason = "'" + utf8 + "' holds a character the exception list cannot store";
    return false;
}

// The message counts tasks from 1: index 2 in a file of two tasks gives "no task 3 (the file has
// 2)".
EditResult CheckIndex(const ConfigDocument& doc, size_t index0) {
    if (index0 < doc.tasks.size())
        return {};
    return Error(EditError::NoSuchTask, "no task " + std::to_string(index0 + 1) +
                                            " (the file has " + std::to_string(doc.tasks.size()) +
                                            ")");
}

// A task that is enabled but has no path takes none of the 64 places.
bool Counts(const ConfigTask& task) {
    return IsFlagOn(task[TaskElement::Enabled]) && !task[TaskElement::MainPath].empty();
}

// Whether `task` may stand at `index0` (past the end: appended) within the 64 tasks.
bool Fits(const ConfigDocument& doc, size_t index0, const ConfigTask& task) {
    if (!Counts(task))
        return true;
    size_t others = EnabledTaskCount(doc);
    // The task being replaced gives its own place back. With 64 enabled, replacing one of them
    // leaves 63 others and fits, while appending finds 64 others and does not.
    if (index0 < doc.tasks.size() && Counts(doc.tasks[index0]))
        --others;
    return others < kMaxProtectionTasks;
}

}  // namespace

// Takes the stored texts as they are, without normalising: a folder path comes back with its
// closing "\", an older one without it. BuildTask closes the latter when the draft is saved.
TaskDraft DraftOf(const ConfigTask& task) {
    TaskDraft draft;
    draft.wholeFile = IsFlagOn(task[TaskElement::File]);
    draft.enabled = IsFlagOn(task[TaskElement::Enabled]);
    draft.audit = IsFlagOn(task[TaskElement::Audit]);
    draft.path = Utf8From936(task[TaskElement::MainPath]);
    for (size_t i = 0; i < draft.deny.size(); ++i) {
        draft.deny[i] = IsFlagOn(task[Nth(TaskElement::NoRead, i)]);
        draft.allow[i] = IsFlagOn(task[Nth(TaskElement::SubYesRead, i)]);
    }
    // The list is cut before conversion, because the separator is defined on the stored bytes.
    for (const std::string& piece : SplitAnsi(task[TaskElement::SubPath], "|", 0))
        draft.exceptions.push_back(Utf8From936(piece));
    return draft;
}

// Fills a local task and assigns it at the end, so the caller's `task` is untouched when a path or
// exception is refused.
EditResult BuildTask(const TaskDraft& draft, ConfigTask& task) {
    ConfigTask built;
    std::string reason;
    built[TaskElement::File] = FlagText(draft.wholeFile);
    built[TaskElement::Enabled] = FlagText(draft.enabled);
    if (draft.audit)
        built[TaskElement::Audit] = FlagText(true);  // left out when off
    SetFlags(built, TaskElement::NoRead, draft.deny);
    const bool folder = !draft.wholeFile;
    if (!StoredPath(draft.path, folder, built[TaskElement::MainPath], reason))
        return Error(EditError::BadPath, reason);
    // Measured on the stored bytes, closing "\" included: a folder path of 1024 bytes without it
    // becomes 1025 and is refused.
    if (built[TaskElement::MainPath].size() > kMaxMainPathBytes)
        return Error(EditError::BadPath, "the path is longer than the service reads (1024 bytes)");
    if (draft.exceptions.size() > kMaxTaskExceptions)
        return Error(EditError::TooManyExceptions, "at most 64 exceptions per task");
    std::string joined;
    for (const std::string& place : draft.exceptions) {
        std::string ansi;
        if (!StoredException(place, folder, ansi, reason))
            return Error(EditError::BadException, reason);
        joined += (joined.empty() ? "" : std::string(kExceptionSeparator)) + ansi;
    }
    // Without exceptions neither SubPath nor the allow flags are stored, so allow flags set in
    // such a draft are lost.
    if (!joined.empty()) {
        built[TaskElement::SubPath] = joined;
        SetFlags(built, TaskElement::SubYesRead, draft.allow);
    }
    task = built;
    return {};
}

EditResult AddTask(ConfigDocument& doc, const TaskDraft& draft) {
    ConfigTask task;
    EditResult result = BuildTask(draft, task);
    if (result.error != EditError::None)
        return result;
    // The index past the end tells Fits that no existing task gives up its place.
    if (!Fits(doc, doc.tasks.size(), task))
        return Error(EditError::TooManyTasks, kTooManyTasks);
    doc.tasks.push_back(task);
    return {};
}

// The index is checked before the draft, so a missing task is reported even when the draft is bad
// too, and Fits and the assignment get a valid index.
EditResult ReplaceTask(ConfigDocument& doc, size_t index0, const TaskDraft& draft) {
    EditResult result = CheckIndex(doc, index0);
    ConfigTask task;
    if (result.error == EditError::None)
        result = BuildTask(draft, task);
    if (result.error != EditError::None)
        return result;
    if (!Fits(doc, index0, task))
        return Error(EditError::TooManyTasks, kTooManyTasks);
    doc.tasks[index0] = task;
    return {};
}

// Later tasks move down by one, so an index kept from before the call may then name another task.
EditResult RemoveTask(ConfigDocument& doc, size_t index0) {
    EditResult result = CheckIndex(doc, index0);
    if (result.error == EditError::None)
        doc.tasks.erase(doc.tasks.begin() + static_cast<long>(index0));
    return result;
}

EditResult SetTaskEnabled(ConfigDocument& doc, size_t index0, bool enabled) {
    EditResult result = CheckIndex(doc, index0);
    if (result.error != EditError::None)
        return result;
    // The flag is changed on a copy, because Fits compares the new state with the one still in the
    // document. The stored paths are not rebuilt here.
    ConfigTask task = doc.tasks[index0];
    task[TaskElement::Enabled] = FlagText(enabled);
    if (!Fits(doc, index0, task))
        return Error(EditError::TooManyTasks, kTooManyTasks);
    doc.tasks[index0] = task;
    return {};
}

size_t EnabledTaskCount(const ConfigDocument& doc) {
    size_t count = 0;
    for (const ConfigTask& task : doc.tasks)
        count += Counts(task) ? 1u : 0u;
    return count;
}

}  // namespace kyt::admin
