// Shared pieces of the task commands.
#pragma once

#include <array>
#include <string>

#include "common/config/config_document.h"
#include "common/config/protection_config.h"
#include "tools/kyttool/commands.h"

namespace kyt::tool {

using OpsFlags = std::array<bool, kProtectedKindCount>;

// "write,delete" -> flags in the order read, write, delete, exec, create, rename.
bool ParseOps(const std::string& text, OpsFlags& flags);

// Six flags from `first` on as letters, "-" for off: "-WD---".
std::string OpsMask(const ConfigTask& task, TaskElement first);

// The prohibitions' mask; in lower case ("-wd---") for a task in audit mode, which
// records these operations and refuses none.
std::string DeniedMask(const ConfigTask& task);

// For `text` "path D:\wwwroot" (UTF-8): "path D:\wwwroot has no closing \ and so also
// covers every name that begins the same way (D:\wwwroot2\, D:\wwwroot.old)".
std::string NamesakeNote(const std::string& text);

int RunTaskAdd(const Args& args, Io& io);   // args[0] is "add"
int RunTaskEdit(const Args& args, Io& io);  // args[0] is "edit"

}  // namespace kyt::tool
