// Seam area: processes and the program's own standing — process snapshots (Toolhelp),
// open / terminate / wait / exit code, starting a program in a new console or elevated
// ("runas"), the token's privileges, the shell's administrator test, the running
// program's module path, and the Wow64 layer (IsWow64Process, the per-thread file-system
// redirection and the system module that exports it).
//
// The shell helpers' GetModulePath / GetModuleFolder are built on ModulePath().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

inline constexpr WinError kErrorModNotFound = 126;
inline constexpr WinError kErrorProcNotFound = 127;
inline constexpr WinError kErrorWaitTimeout = 258;      // WAIT_TIMEOUT
inline constexpr WinError kErrorNotAllAssigned = 1300;  // the token lacks the privilege

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr std::uint32_t kStillActive = 259;
inline constexpr std::uint32_t kProcessAllAccess = 0x1FFFFF;
inline constexpr std::uint32_t kProcessTerminate = 0x0001;

// One entry of a process snapshot (PROCESSENTRY32W).
struct ProcessEntry {
    std::uint32_t processId = 0;
    std::uint32_t parentProcessId = 0;
    std::u16string exeFile;  // the image's file name, "KytGuard.exe"
};

// An open process handle; closed by its destructor (CloseHandle).
class Process {
  public:
    virtual ~Process() = default;
    virtual std::uint32_t Id() const = 0;
    // TerminateProcess: the process ends with `exitCode`; no waiting.
    virtual WinError Terminate(std::uint32_t exitCode) = 0;
    // WaitForSingleObject: 0 once the process has ended, 258 at the timeout
    // (kInfinite waits without limit).
    virtual WinError Wait(std::uint32_t timeoutMs) = 0;
    // GetExitCodeProcess: kStillActive while it runs.
    virtual WinError ExitCode(std::uint32_t& code) = 0;
};

// Opaque module handle (HMODULE).
using ModuleHandle = void*;

class Processes {
  public:
    virtual ~Processes() = default;

    // CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS) walked from Process32FirstW: every
    // process in the system's order.
    virtual WinError Snapshot(std::vector<ProcessEntry>& entries) = 0;
    // OpenProcess, handle not inheritable; 87 when no process has that id.
    virtual WinError Open(std::uint32_t access, std::uint32_t processId,
                          std::unique_ptr<Process>& process) = 0;

    // CreateProcessW with `program` as the program name and no command line of its own,
    // no handle inheritance, CREATE_NEW_CONSOLE, the caller's environment and current
    // folder, default start-up information. A .bat or .cmd file is run by the command
    // interpreter.
    virtual WinError StartInNewConsole(const std::u16string& program,
                                       std::unique_ptr<Process>& process) = 0;
    // ShellExecuteExW with the verb "runas": no parameters, no working folder, no owner
    // window, SW_SHOWDEFAULT, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOCONSOLE. 1223
    // (ERROR_CANCELLED) when the user refuses. Success may come without a process
    // handle, as the shell may hand the start to a running program.
    virtual WinError StartElevated(const std::u16string& program,
                                   std::unique_ptr<Process>& process) = 0;
    // ShellExecuteExW with the verb "OPEN": no parameters, no working folder, no owner
    // window, SW_HIDE, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOCONSOLE. As with "runas", a
    // success may come without a process handle.
    virtual WinError StartHidden(const std::u16string& program,
                                 std::unique_ptr<Process>& process) = 0;

    // The shell's IsUserAnAdmin.
    virtual bool IsAdministrator() = 0;
    // Enables one privilege ("SeDebugPrivilege") in the current process's token, leaving
    // the others as they are: 0 when it is enabled, 1300 when the token does not hold
    // it, else the error of opening the token or looking the privilege up.
    virtual WinError EnablePrivilege(const std::u16string& name) = 0;

    // GetModuleFileNameW(NULL, ...): the running program's full path, never cut.
    virtual WinError ModulePath(std::u16string& path) = 0;

    // IsWow64Process of the loaded kernel32 for the current process; 127 when the
    // system has no such function.
    virtual WinError IsWow64Process(bool& wow64) = 0;
    // LoadLibraryW / FreeLibrary of a system module, and whether it exports `procedure`.
    virtual WinError LoadSystemModule(const std::u16string& name, ModuleHandle& module) = 0;
    virtual void FreeSystemModule(ModuleHandle module) = 0;
    virtual bool HasProcedure(ModuleHandle module, const char* procedure) = 0;
    // Wow64DisableWow64FsRedirection / Wow64RevertWow64FsRedirection: they act on the
    // calling thread only; `saved` is the opaque value the first gives the second.
    virtual WinError DisableFsRedirection(void*& saved) = 0;
    virtual WinError RevertFsRedirection(void* saved) = 0;
};

template <>
Processes& DefaultArea<Processes>();

inline Processes& SystemProcesses() {
    return Seam<Processes>::Get();
}

}  // namespace kyt::os
