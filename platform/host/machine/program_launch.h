// How the host machine starts one of its programs for CreateProcessW and the "runas"
// verb: the host executable, the Windows image the snapshots show, and an environment
// that keeps the child on this machine.
//
// A started program gets KYT_HOST_ROOT set to the machine's root. An elevated one also
// gets KYT_HOST_ELEVATED set to that root, which makes it an administrator of the
// machine (as an elevated token on Windows); programs it starts inherit it, as the
// children of an elevated process are elevated on Windows.
//
// A .bat or .cmd file runs in the command interpreter's stand-in: the program named by
// $KYT_HOST_CMD, else the one this build made (kyt_host_cmd), with "/c" and the batch
// file's Windows path; snapshots show it as "<Windows>\SysWOW64\cmd.exe" on a 64-bit
// machine ("<Windows>\System32\cmd.exe" on a 32-bit one).
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/host/process/launch.h"

namespace kyt::os::host {

class Machine;

// 2 or 3 when the program (or batch file) is not there, 5 for a folder.
WinError BuildLaunchSpec(const Machine& machine, const std::u16string& program, bool elevated,
                         kyt::host::LaunchSpec& spec);

// True when this process was started elevated on `machine`.
bool StartedElevated(const Machine& machine);

}  // namespace kyt::os::host
