// Process, privilege and elevation helpers of the installer and the uninstaller, both
// 32-bit programs that may run on 32-bit or 64-bit Windows. No function keeps state or
// shows a message; failures show only in the results and these debugger texts (wide,
// no time stamp, no line end): "pid = %d", "OpenProcess false %d", "GetPidByName false"
// (KillProcessByName) and "执行失败 %d" (LaunchProgram).
#pragma once

#include <cstdint>
#include <string>

#include "common/wow64_redirection.h"

namespace kyt {

// Returns only when the process has administrator rights. Otherwise it starts its own
// program again elevated, waits for that instance, and ends the process with exit code
// 0 — whether or not the elevated start succeeded.
void EnsureAdministrator();

// Starts the program with the verb "runas" (no parameters, a new console for a console
// program) and waits for it to end; returns at once when the start failed or was refused.
void RunAsAdministrator(const std::u16string& programPath);

// The first process of a snapshot whose image name is `imageName`, ignoring the case of
// ASCII letters. `processId` is left alone when there is none.
bool GetPidByName(const std::u16string& imageName, std::uint32_t& processId);

// Terminates the first such process with exit code 0, without waiting for it to end.
void KillProcessByName(const std::u16string& imageName);

// Enables SeDebugPrivilege in the process's token; false when the token lacks it.
bool EnableDebugPrivilege();

// Starts a program, or a batch file in the command interpreter, in a new console of its
// own, without waiting for it.
bool LaunchProgram(const std::u16string& path);

}  // namespace kyt
