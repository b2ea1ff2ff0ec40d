// KytGuardSetup's start: rights, COM, the skin, the window and its message loop.
#pragma once

#include "platform/processes.h"

namespace kyt::installer {

// Runs the whole program with `instance` as the installer's module; the exit code (0).
int RunSetupProgram(os::ModuleHandle instance);

}  // namespace kyt::installer
