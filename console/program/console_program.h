// KytGuard.exe's start: the skin from its own resources, the window, its message loop.
#pragma once

#include "platform/processes.h"

namespace kyt::console {

// Runs the whole program with `instance` as the console's module; the exit code (0, or 1
// when the skin or the window could not be made).
int RunConsoleProgram(os::ModuleHandle instance);

}  // namespace kyt::console
