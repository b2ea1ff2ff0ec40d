// The protection tasks of a config.db document, edited as the console and kyttool edit
// them: paths in the form the service converts, each task in the element order of the
// file, the service's limits checked first, the document unchanged on any error.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/config/config_document.h"

namespace kyt::admin {

// Flags in the order read, write, delete, exec, create, rename; texts UTF-8.
struct TaskDraft {
    bool wholeFile = false;
    bool enabled = true;
    bool audit = false;  // records what it would refuse, refuses nothing
    std::array<bool, 6> deny{};
    std::string path;
    std::vector<std::string> exceptions;
    std::array<bool, 6> allow{};
};

TaskDraft DraftOf(const ConfigTask& task);

enum class EditError { None, BadPath, BadException, TooManyTasks, TooManyExceptions, NoSuchTask };

struct EditResult {
    EditError error = EditError::None;
    std::string detail;  // one line of English for the user; empty on success
};

EditResult AddTask(ConfigDocument& doc, const TaskDraft& draft);
EditResult ReplaceTask(ConfigDocument& doc, size_t index0, const TaskDraft& draft);
EditResult RemoveTask(ConfigDocument& doc, size_t index0);
EditResult SetTaskEnabled(ConfigDocument& doc, size_t index0, bool enabled);

// The task's elements for a draft; the paths normalised and in code page 936.
EditResult BuildTask(const TaskDraft& draft, ConfigTask& task);

// Tasks the service would read: enabled, with a path.
size_t EnabledTaskCount(const ConfigDocument& doc);

enum class TaskWarning { WholeVolume, WindowsFolder, ProductFolder, ExceptionsIgnored };

// What saving the draft would do to the machine itself under NoRead or NoExe (a whole
// volume, the Windows folder, the product's folder: `productFolder` its full path or its
// name, see HazardOf; not for a task in audit mode, which refuses nothing), and
// exceptions the service ignores because read is denied.
std::vector<TaskWarning> StopsTheMachine(const TaskDraft& draft, const std::string& productFolder);

// One line of English for a warning.
std::string Describe(TaskWarning warning, const std::string& path);

}  // namespace kyt::admin
