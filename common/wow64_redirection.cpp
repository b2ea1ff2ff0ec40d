/*
 * Looks up and switches the calling thread's Wow64 file-system redirection through
 * os::SystemProcesses(). Init fills the two flags that Disable and Revert test, and disabled_
 * records whether a Revert is still owed, so repeating either call does nothing.
 */
#include "common/wow64_redirection.h"

namespace kyt {

bool IsWow64() {
    bool wow64 = false;
    return os::SystemProcesses().IsWow64Process(wow64) == os::kErrorSuccess && wow64;
}

void Wow64FsRedirection::Clear() {
    hasDisable_ = false;
    hasRevert_ = false;
    saved_ = nullptr;
    disabled_ = 0;
    module_ = nullptr;
}

bool Wow64FsRedirection::Init() {
    os::Processes& system = os::SystemProcesses();
    if (system.LoadSystemModule(u"Kernel32.dll", module_) != os::kErrorSuccess) {
        module_ = nullptr;
        return false;
    }
    hasDisable_ = system.HasProcedure(module_, "Wow64DisableWow64FsRedirection");
    hasRevert_ = system.HasProcedure(module_, "Wow64RevertWow64FsRedirection");
    return hasDisable_ && hasRevert_;
}

bool Wow64FsRedirection::Disable() {
    if (disabled_ == 1) {
        return true;
    }
    if (!hasDisable_) {
        return false;
    }
    if (os::SystemProcesses().DisableFsRedirection(saved_) != os::kErrorSuccess) {
        return false;
    }
    // Set only after success: a failed Disable leaves 0, and Revert then returns true without
    // handing on a saved_ that was not filled.
    disabled_ = 1;
    return true;
}

bool Wow64FsRedirection::Revert() {
    if (disabled_ == 0) {
        return true;
    }
    if (!hasRevert_) {
        return false;
    }
    if (os::SystemProcesses().RevertFsRedirection(saved_) != os::kErrorSuccess) {
        return false;
    }
    disabled_ = 0;
    return true;
}

// Redirection that is still off is not switched back here, so Revert has to come first.
void Wow64FsRedirection::Free() {
    if (module_ != nullptr) {
        os::SystemProcesses().FreeSystemModule(module_);
        module_ = nullptr;
    }
}

}  // namespace kyt
