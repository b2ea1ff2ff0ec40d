// Host processes: real processes of the machine through the host process engine. The
// programs are 32-bit programs on the machine's processor width.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/host/machine/ascii_case.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/program_launch.h"
#include "platform/host/machine/windows_path_of.h"
#include "platform/host/machine/wow64_fs.h"
#include "platform/host/process/launch.h"
#include "platform/host/process/process_handle.h"
#include "platform/host/process/snapshot.h"
#include "platform/processes.h"

namespace kyt::os {
namespace host {
namespace {

constexpr WinError kErrorCancelled = 1223;
constexpr WinError kErrorNoSuchPrivilege = 1313;

// Wraps one engine process handle and translates the engine's outcomes into Windows error codes.
// HostProcesses creates it after a successful open or start.
class HostProcess final : public Process {
  public:
    explicit HostProcess(kyt::host::ProcessHandle handle) : handle_(std::move(handle)) {}

    std::uint32_t Id() const override { return handle_.Pid(); }

    WinError Terminate(std::uint32_t exitCode) override {
        return kyt::host::TerminateProcessWithCode(handle_, exitCode);
    }

    WinError Wait(std::uint32_t timeoutMs) override {
        // This has to be caught before the loop, which would cut it into finite pieces and time
        // out in the end.
        if (timeoutMs == kInfinite) {
            return Outcome(kyt::host::WaitForProcessExit(handle_, -1));
        }
        // The engine counts in int; longer finite waits go in pieces.
        std::uint32_t left = timeoutMs;
        while (true) {
            // For example, 3,000,000,000 ms is waited as 2,147,483,647 and then 852,516,353.
            int piece = static_cast<int>(left > INT_MAX ? INT_MAX : left);
            WinError result = Outcome(kyt::host::WaitForProcessExit(handle_, piece));
            left -= static_cast<std::uint32_t>(piece);
            // An exit or a failure ends the wait at once; a timeout counts only when no time is
            // left. A timeout of zero still asks the engine once.
            if (result != kErrorWaitTimeout || left == 0) {
                return result;
            }
        }
    }

    // A process the machine neither started nor terminated leaves no code behind.
    WinError ExitCode(std::uint32_t& code) override {
        std::optional<std::uint32_t> known = kyt::host::ProcessExitCode(handle_);
        if (!known) {
            // The caller's code is left as it was.
            return kErrorNotSupported;
        }
        code = *known;
        return kErrorSuccess;
    }

  private:
    static WinError Outcome(kyt::host::WaitOutcome outcome) {
        switch (outcome) {
            case kyt::host::WaitOutcome::Exited:
                return kErrorSuccess;
            case kyt::host::WaitOutcome::Timeout:
                return kErrorWaitTimeout;
            case kyt::host::WaitOutcome::Failed:
                break;
        }
        // Reached by Failed, and by a value the switch does not list.
        return kErrorInvalidHandle;
    }

    kyt::host::ProcessHandle handle_;
};

// The one system module the host offers: kernel32 with its Wow64 functions (as on
// Windows Vista and later, where a 32-bit system has them too).
char g_kernel32;
// HasProcedure compares against these names with case, unlike the module name, which is matched
// without it.
constexpr const char* kKernel32Procedures[] = {"IsWow64Process", "Wow64DisableWow64FsRedirection",
                                               "Wow64RevertWow64FsRedirection"};

// The opaque values Wow64DisableWow64FsRedirection hands out: the thread's old state.
char g_wasRedirecting;
// Only the addresses of these two variables are used, never their contents, so they must stay two
// separate objects.
char g_wasDisabled;

// Keeps no data of its own: the calls that depend on the machine ask CurrentMachine afresh, and
// the redirection state is kept behind FsRedirectionDisabled and SetFsRedirectionDisabled.
class HostProcesses final : public Processes {
  public:
    WinError Snapshot(std::vector<ProcessEntry>& entries) override {
        // The caller's vector ends up with this snapshot alone, not added to an older one.
        entries.clear();
        for (kyt::host::ProcessEntry& e :
             kyt::host::TakeProcessSnapshot(CurrentMachine()->Root())) {
            entries.push_back({e.pid, e.parentPid, std::move(e.imageName)});
        }
        return kErrorSuccess;
    }

    // Access rights are not checked: every process of the machine runs as one user.
    WinError Open(std::uint32_t, std::uint32_t processId,
                  std::unique_ptr<Process>& process) override {
        // Cleared first, so that a failed open leaves null and not a process from an earlier call.
        process.reset();
        if (processId == 0) {
            return kErrorInvalidParameter;  // the idle process cannot be opened
        }
        kyt::host::OpenProcessResult opened =
            kyt::host::OpenProcessById(CurrentMachine()->Root(), processId);
        if (opened.error != kErrorSuccess) {
            return opened.error;
        }
        process = std::make_unique<HostProcess>(std::move(opened.process));
        return kErrorSuccess;
    }

    WinError StartInNewConsole(const std::u16string& program,
                               std::unique_ptr<Process>& process) override {
        return Start(program, false, process);
    }

    WinError StartElevated(const std::u16string& program,
                           std::unique_ptr<Process>& process) override {
        // Start clears this too, but the refusal below returns before Start is reached.
        process.reset();
        // The user is asked only when the caller is not elevated already.
        if (!CurrentMachine()->Settings().elevationAllowed && !IsAdministrator()) {
            return kErrorCancelled;
        }
        return Start(program, true, process);
    }

    // A host program has no window to hide: the verb "OPEN" is a plain start.
    WinError StartHidden(const std::u16string& program,
                         std::unique_ptr<Process>& process) override {
        return Start(program, false, process);
    }

    bool IsAdministrator() override {
        std::shared_ptr<const Machine> machine = CurrentMachine();
        // Either is enough: the machine's setting makes its programs administrators, and
        // StartedElevated covers a program that was itself started elevated.
        return machine->Settings().administrator || StartedElevated(*machine);
    }

    WinError EnablePrivilege(const std::u16string& name) override {
        // This is the one privilege known here. Nothing is switched on; the result just tells
        // whether the caller is an administrator. Without that it is kErrorNotAllAssigned, the
        // code AdjustTokenPrivileges leaves on Windows when a privilege is not held.
        if (!EqualsIgnoringAsciiCase(name, u"SeDebugPrivilege")) {
            return kErrorNoSuchPrivilege;
        }
        return IsAdministrator() ? kErrorSuccess : kErrorNotAllAssigned;
    }

    WinError ModulePath(std::u16string& path) override {
        std::string self(PATH_MAX, '\0');
        ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
        // readlink cuts a long path without an error and adds no terminator. A result that fills
        // the whole buffer may therefore be cut, and is refused; a shorter one is trimmed to its
        // length below.
        if (n <= 0 || static_cast<std::size_t>(n) >= self.size()) {
            return kErrorGenFailure;
        }
        self.resize(static_cast<std::size_t>(n));
        path = WindowsPathOf(*CurrentMachine(), self);
        return kErrorSuccess;
    }

    WinError IsWow64Process(bool& wow64) override {
        // The programs count as 32-bit, so they run under Wow64 exactly when the processor width
        // is 64.
        wow64 = CurrentMachine()->Settings().processorWidth == 64;
        return kErrorSuccess;
    }

    WinError LoadSystemModule(const std::u16string& name, ModuleHandle& module) override {
        module = nullptr;
        if (!EqualsIgnoringAsciiCase(name, u"kernel32.dll") &&
            !EqualsIgnoringAsciiCase(name, u"kernel32")) {
            return kErrorModNotFound;
        }
        // Nothing is loaded: the handle is the address of a static variable, the same at each
        // call.
        module = &g_kernel32;
        return kErrorSuccess;
    }

    // Has nothing to release, as the module handle points to a static variable. The handle still
    // works afterwards.
    void FreeSystemModule(ModuleHandle) override {}

    bool HasProcedure(ModuleHandle module, const char* procedure) override {
        // An unknown or null module has no procedures, so a caller may pass on the null that a
        // failed LoadSystemModule leaves.
        if (module != &g_kernel32 || procedure == nullptr) {
            return false;
        }
        for (const char* known : kKernel32Procedures) {
            if (std::strcmp(known, procedure) == 0) {
                return true;
            }
        }
        return false;
    }

    // A 32-bit machine has the functions but no Wow64 layer: they fail as there.
    WinError DisableFsRedirection(void*& saved) override {
        if (CurrentMachine()->Settings().processorWidth != 64) {
            return kErrorInvalidFunction;
        }
        // The old state has to be read before the next line changes it. With two nested calls the
        // first saves g_wasRedirecting and the second g_wasDisabled; reverting the second keeps
        // redirection off, and reverting the first turns it on again. Reverts must therefore run
        // in the opposite order.
        saved = FsRedirectionDisabled() ? &g_wasDisabled : &g_wasRedirecting;
        SetFsRedirectionDisabled(true);
        return kErrorSuccess;
    }

    WinError RevertFsRedirection(void* saved) override {
        if (CurrentMachine()->Settings().processorWidth != 64) {
            return kErrorInvalidFunction;
        }
        // Only the two values handed out by DisableFsRedirection are taken; null or another
        // pointer is refused and leaves the state unchanged.
        if (saved != &g_wasDisabled && saved != &g_wasRedirecting) {
            return kErrorInvalidParameter;
        }
        SetFsRedirectionDisabled(saved == &g_wasDisabled);
        return kErrorSuccess;
    }

  private:
    // The common path of the three start methods, which differ here only in the elevated flag. On
    // failure process is null and the error is that of the step that failed.
    static WinError Start(const std::u16string& program, bool elevated,
                          std::unique_ptr<Process>& process) {
        process.reset();
        // One machine is held for the whole start, so the launch spec and the root passed to
        // StartProgram belong together.
        std::shared_ptr<const Machine> machine = CurrentMachine();
        kyt::host::LaunchSpec spec;
        WinError error = BuildLaunchSpec(*machine, program, elevated, spec);
        if (error != kErrorSuccess) {
            return error;
        }
        kyt::host::LaunchResult started = kyt::host::StartProgram(machine->Root(), spec);
        if (started.error != kErrorSuccess) {
            return started.error;
        }
        process = std::make_unique<HostProcess>(std::move(started.process));
        return kErrorSuccess;
    }
};

}  // namespace
}  // namespace host

template <>
Processes& DefaultArea<Processes>() {
    // Built at the first call, which C++ makes thread-safe for a local static, and then shared by
    // all callers.
    static host::HostProcesses processes;
    return processes;
}

}  // namespace kyt::os
