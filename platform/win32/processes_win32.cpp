// Windows processes: Toolhelp snapshots, process handles, CreateProcessW, the "runas"
// verb, the token's privileges and the Wow64 functions of kernel32.
#include <windows.h>
// After windows.h:
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <vector>

#include "platform/processes.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

using win32::Wide;

// The first flag makes ShellExecuteExW hand back a process handle, without which ShellStart would
// have nothing to wrap. The second lets a console program inherit this process's console instead
// of opening a new one.
constexpr ULONG kSeeMaskNoCloseProcess = 0x00000040;
constexpr ULONG kSeeMaskNoConsole = 0x00008000;

// GetProcAddress gives a FARPROC; the detour through void(*)() is the cast the
// compiler accepts between function types.
template <class Fn>
Fn Procedure(HMODULE module, const char* name) {
    // A missing module and a missing function both come out as null, so callers need a single
    // test.
    FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(found));
}

// Owns the process handle. While it is open, Windows doesn't give the process id to another
// process, so Id() stays meaningful even after the process has ended.
class Win32Process final : public Process {
  public:
    Win32Process(HANDLE handle, DWORD id) : handle_(handle), id_(id) {}
    ~Win32Process() override { CloseHandle(handle_); }
    Win32Process(const Win32Process&) = delete;
    Win32Process& operator=(const Win32Process&) = delete;

    std::uint32_t Id() const override { return id_; }

    WinError Terminate(std::uint32_t exitCode) override {
        // Termination is only started here; call Wait to learn when the process is gone. The
        // handle needs PROCESS_TERMINATE access.
        return TerminateProcess(handle_, exitCode) ? kErrorSuccess : GetLastError();
    }

    WinError Wait(std::uint32_t timeoutMs) override {
        // A timeout of 0 only tests the state, and INFINITE (0xFFFFFFFF) waits without limit. The
        // handle needs SYNCHRONIZE access.
        switch (WaitForSingleObject(handle_, timeoutMs)) {
            case WAIT_OBJECT_0:
                return kErrorSuccess;
            case WAIT_TIMEOUT:
                return kErrorWaitTimeout;
            default:
                return GetLastError();
        }
    }

    WinError ExitCode(std::uint32_t& code) override {
        DWORD value = 0;
        // For a process still running the call succeeds and gives 259 (STILL_ACTIVE), so wait for
        // the end before relying on the code.
        if (!GetExitCodeProcess(handle_, &value)) {
            return GetLastError();
        }
        code = value;
        return kErrorSuccess;
    }

  private:
    HANDLE handle_;
    DWORD id_;
};

WinError WalkSnapshot(HANDLE snapshot, std::vector<ProcessEntry>& entries) {
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID,
                           reinterpret_cast<const char16_t*>(entry.szExeFile)});
    }
    // The loop ends when either call returns FALSE, and the last error tells why:
    // ERROR_NO_MORE_FILES is the normal end. On another error the entries gathered so far stay in
    // the list.
    WinError error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? kErrorSuccess : error;
}

class Win32Processes final : public Processes {
  public:
    WinError Snapshot(std::vector<ProcessEntry>& entries) override {
        entries.clear();
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) {
            return GetLastError();
        }
        // WalkSnapshot reads the last error itself, before CloseHandle gets a chance to change it.
        WinError error = WalkSnapshot(snapshot, entries);
        CloseHandle(snapshot);
        return error;
    }

    WinError Open(std::uint32_t access, std::uint32_t processId,
                  std::unique_ptr<Process>& process) override {
        process.reset();
        HANDLE handle = OpenProcess(access, FALSE, processId);
        // OpenProcess fails with null, unlike the snapshot call above with its
        // INVALID_HANDLE_VALUE.
        if (handle == nullptr) {
            return GetLastError();
        }
        process = std::make_unique<Win32Process>(handle, processId);
        return kErrorSuccess;
    }

    WinError StartInNewConsole(const std::u16string& program,
                               std::unique_ptr<Process>& process) override {
        process.reset();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // The path goes in as the application name, not as a command line: spaces need no quotes,
        // no arguments are passed and PATH is not searched.
        if (!CreateProcessW(Wide(program), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                            nullptr, nullptr, &startup, &info)) {
            return GetLastError();
        }
        // The thread handle isn't needed and would leak; the process handle passes to the
        // Win32Process, which closes it.
        CloseHandle(info.hThread);
        process = std::make_unique<Win32Process>(info.hProcess, info.dwProcessId);
        return kErrorSuccess;
    }

    WinError StartElevated(const std::u16string& program,
                           std::unique_ptr<Process>& process) override {
        // The "runas" verb asks for elevation; if the user declines, ShellExecuteExW fails and its
        // error is returned.
        return ShellStart(L"runas", program, SW_SHOWDEFAULT, process);
    }

    WinError StartHidden(const std::u16string& program,
                         std::unique_ptr<Process>& process) override {
        return ShellStart(L"OPEN", program, SW_HIDE, process);
    }

    // Common path of StartElevated and StartHidden, which differ in the verb and in how the window
    // is shown.
    static WinError ShellStart(const wchar_t* verb, const std::u16string& program, int show,
                               std::unique_ptr<Process>& process) {
        process.reset();
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = kSeeMaskNoCloseProcess | kSeeMaskNoConsole;
        info.lpVerb = verb;
        info.lpFile = Wide(program);
        info.lpParameters = L"";
        info.nShow = show;
        if (!ShellExecuteExW(&info)) {
            return GetLastError();
        }
        // Success may come without a handle, for instance when a running program takes over the
        // request. Process is then null, so callers must test it even after kErrorSuccess.
        if (info.hProcess != nullptr) {
            process = std::make_unique<Win32Process>(info.hProcess, GetProcessId(info.hProcess));
        }
        return kErrorSuccess;
    }

    // Tells about the current token: under UAC, an administrator's process that isn't elevated
    // gets false.
    bool IsAdministrator() override { return IsUserAnAdmin() != FALSE; }

    WinError EnablePrivilege(const std::u16string& name) override {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
            return GetLastError();
        }
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        WinError error = kErrorSuccess;
        // The null system name looks the privilege up on the local machine. Its LUID has to be
        // found at run time, as it isn't a fixed number.
        if (!LookupPrivilegeValueW(nullptr, Wide(name), &privileges.Privileges[0].Luid)) {
            error = GetLastError();
        } else {
            // Success of the call alone says nothing: the code tells whether it was held.
            AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
            // ERROR_NOT_ALL_ASSIGNED here means that the token doesn't hold the privilege, though
            // the call returned TRUE. The value is kept before CloseHandle can replace it.
            error = GetLastError();
        }
        CloseHandle(token);
        return error;
    }

    WinError ModulePath(std::u16string& path) override {
        // The path's length isn't known beforehand, so the buffer doubles from 260 up to 16640
        // characters; the next size, 33280, is over the limit and ends the loop.
        for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
            std::vector<wchar_t> buffer(size);
            DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
            if (n == 0) {
                return GetLastError();
            }
            // When the path fits, n leaves out the terminating zero and is below size. A result
            // equal to size means the path was cut off, so a larger buffer is tried.
            if (n < size) {
                path.assign(reinterpret_cast<const char16_t*>(buffer.data()), n);
                return kErrorSuccess;
            }
        }
        return kErrorInsufficientBuffer;
    }

    WinError IsWow64Process(bool& wow64) override {
        using Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
        // Looked up at run time, so a Windows without the function yields an error instead of
        // stopping the program from loading. GetModuleHandleW adds no reference, so there is
        // nothing to free.
        Fn isWow64 = Procedure<Fn>(GetModuleHandleW(L"kernel32"), "IsWow64Process");
        if (isWow64 == nullptr) {
            return kErrorProcNotFound;
        }
        BOOL value = FALSE;
        if (!isWow64(GetCurrentProcess(), &value)) {
            return GetLastError();
        }
        // True for a 32-bit process on 64-bit Windows; wow64 is left untouched on the error paths.
        wow64 = value != FALSE;
        return kErrorSuccess;
    }

    WinError LoadSystemModule(const std::u16string& name, ModuleHandle& module) override {
        // Each successful load adds a reference that FreeSystemModule has to give back. On failure
        // module becomes null.
        HMODULE loaded = LoadLibraryW(Wide(name));
        module = loaded;
        return loaded != nullptr ? kErrorSuccess : GetLastError();
    }

    void FreeSystemModule(ModuleHandle module) override {
        FreeLibrary(static_cast<HMODULE>(module));
    }

    bool HasProcedure(ModuleHandle module, const char* procedure) override {
        return GetProcAddress(static_cast<HMODULE>(module), procedure) != nullptr;
    }

    WinError DisableFsRedirection(void*& saved) override {
        using Fn = BOOL(WINAPI*)(PVOID*);
        Fn disable = Procedure<Fn>(GetModuleHandleW(L"kernel32"), "Wow64DisableWow64FsRedirection");
        if (disable == nullptr) {
            return kErrorProcNotFound;
        }
        // Affects the calling thread alone: System32 paths then stop leading to the 32-bit folder.
        // Keep saved and hand it to RevertFsRedirection on the same thread, soon, since loading
        // DLLs can fail in between.
        return disable(&saved) ? kErrorSuccess : GetLastError();
    }

    WinError RevertFsRedirection(void* saved) override {
        using Fn = BOOL(WINAPI*)(PVOID);
        Fn revert = Procedure<Fn>(GetModuleHandleW(L"kernel32"), "Wow64RevertWow64FsRedirection");
        if (revert == nullptr) {
            return kErrorProcNotFound;
        }
        // Expects the value that DisableFsRedirection stored after a successful call.
        return revert(saved) ? kErrorSuccess : GetLastError();
    }
};

}  // namespace

template <>
Processes& DefaultArea<Processes>() {
    // Built on the first call and shared from then on; the class has no fields, so callers share
    // no state through it.
    static Win32Processes processes;
    return processes;
}

}  // namespace kyt::os
