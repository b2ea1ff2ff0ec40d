// Host files as the machine names them to its programs, and back for starting programs.
//
// A host file inside a drive's directory is "X:\..." (the deepest drive when drives
// nest). A file outside every drive — a program run straight from the build tree — is
// named under the pseudo root "\\?\unix\" followed by its host path with backslashes
// ("\\?\unix\home\me\build\prog"), the form Wine uses for the same purpose. Such a path
// is no drive path: the file area refuses it (3), but the program can be started again
// from it (an elevated relaunch of itself).
#pragma once

#include <string>

#include "platform/errors.h"

namespace kyt::os::host {

class Machine;

std::u16string WindowsPathOf(const Machine& machine, const std::string& hostPath);

// A drive path through Machine::MapPath, a "\\?\unix\" path as the host path it names.
WinError ProgramHostPath(const Machine& machine, const std::u16string& windowsPath,
                         std::string& hostPath);

}  // namespace kyt::os::host
