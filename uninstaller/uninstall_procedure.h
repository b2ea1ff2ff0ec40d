// The uninstaller's one pass: elevation, the confirmation, then the console, both
// services, the program files, the shortcuts, the driver file, the uninstall entry and the
// self-removal batch. Every failure is ignored; the caller ends with exit code 0.
#pragma once

namespace kyt::uninstaller {

// Returns when the pass is over (also after No); ends the process itself, with exit code
// 0, in an instance without administrator rights once the elevated one has ended.
void RunUninstall();

}  // namespace kyt::uninstaller
