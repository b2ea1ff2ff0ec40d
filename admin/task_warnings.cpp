// Warnings before saving a task that would stop the machine it protects.
#include "admin/task_edit.h"
#include "admin/task_path.h"
#include "common/config/protection_config.h"

namespace kyt::admin {

// Gives at most one hazard warning, followed by the one about exceptions if it applies. An empty
// result means there is nothing to warn about.
std::vector<TaskWarning> StopsTheMachine(const TaskDraft& draft, const std::string& productFolder) {
    std::vector<TaskWarning> warnings;
    const bool read = draft.deny[static_cast<size_t>(ProtectedKind::Read)];
    const bool exec = draft.deny[static_cast<size_t>(ProtectedKind::Execute)];
    std::string path;
    std::string reason;
    // A path that cannot be normalised gives no hazard warning, and its reason is dropped;
    // BuildTask refuses the same path with that reason when the draft is saved.
    if ((read || exec) && !draft.audit && NormaliseTaskPath(draft.path, path, reason)) {
        switch (HazardOf(path, productFolder)) {
            case PathHazard::WholeVolume:
                warnings.push_back(TaskWarning::WholeVolume);
                break;
            case PathHazard::WindowsFolder:
                warnings.push_back(TaskWarning::WindowsFolder);
                break;
            case PathHazard::ProductFolder:
                warnings.push_back(TaskWarning::ProductFolder);
                break;
            case PathHazard::None:
                break;
        }
    }
    // Stands outside the audit condition, because exceptions are ignored under a read denial in
    // either mode.
    if (read && !draft.exceptions.empty())
        warnings.push_back(TaskWarning::ExceptionsIgnored);
    return warnings;
}

// `path` appears only in the text for the three hazards, which share one sentence.
std::string Describe(TaskWarning warning, const std::string& path) {
    if (warning == TaskWarning::ExceptionsIgnored)
        return "the service ignores the exceptions of a task that denies read";
    return "denying read or exec under " + path + " can stop Windows or KytGuard itself";
}

}  // namespace kyt::admin
