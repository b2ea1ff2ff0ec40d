/*
 * Drives one started service from the launch of its program to its recorded end, and round again
 * for as long as its failure actions ask for a restart. Run is the loop: it reads the
 * configuration, launches, watches, records the end, waits out the delay and opens the next run.
 * The service record is shared with other processes, so the steps that rewrite it take the record
 * lock and first compare its generation with their own. A mismatch means the service was started
 * anew elsewhere, and this supervisor then leaves the record alone.
 */
#include "platform/host/scm/supervisor/supervisor.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "driver/host/instances/filter_instances.h"
#include "platform/host/process/launch.h"
#include "platform/host/process/process_handle.h"
#include "platform/host/scm/launch_context.h"
#include "platform/host/scm/service_keys.h"
#include "platform/host/scm/service_record.h"
#include "platform/host/text/text_codec.h"

extern char** environ;

namespace kyt::hostscm {
namespace {

// Bounds how late a change in the record or the shutdown marker is noticed, as both are found by
// polling.
constexpr int kPollMs = 20;

// Superseded leaves the process and the record untouched; the other two lead on to Finish.
enum class RunEnd { Ended, NotConnected, Superseded };

class Supervisor {
  public:
    // registry_ is opened from root_, not from the moved-out parameter, so root_ has to stay
    // declared before it: members are initialised in declaration order.
    Supervisor(std::string root, std::u16string name, std::uint64_t generation, bool machine64)
        : root_(std::move(root)),
          name_(std::move(name)),
          generation_(generation),
          registry_(OpenMachineRegistry(root_, machine64)) {}

    int Run();

  private:
    bool ReadConfig(ServiceConfig& config);
    WinError Launch(const ServiceConfig& config, host::ProcessHandle& process);
    RunEnd Watch(const host::ProcessHandle& process, std::uint32_t timeoutMs);
    bool Finish(const ServiceConfig& config, const host::ProcessHandle& process, RunEnd end,
                std::uint32_t& delayMs);
    bool PlanRestart(ServiceRecord& record, std::uint32_t& delayMs);
    bool WaitForRestart(std::uint32_t delayMs);
    bool BeginRestart();
    void StopWith(WinError error);
    bool ShuttingDown() const { return access(ShutdownMarkerPath(root_).c_str(), F_OK) == 0; }

    std::string root_;
    std::u16string name_;
    // Not constant: BeginRestart raises it with the record's, so one supervisor can own several
    // runs in turn.
    std::uint64_t generation_;
    hostreg::Registry registry_;
};

std::vector<std::string> ServiceEnvironment(const std::string& root, const std::u16string& name,
                                            std::uint64_t generation) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The compared lengths take in the final '_' and '=', so KYT_HOST_ROOT=/a is dropped while
        // KYT_HOST_ROOTS=/a is kept. Without this, values inherited by the supervisor would travel
        // on beside the ones appended below.
        const bool ours = std::strncmp(*entry, "KYT_SCM_", 8) == 0 ||
                          std::strncmp(*entry, "KYT_HOST_ROOT=", 14) == 0;
        if (!ours) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(std::string(kEnvRoot) + "=" + root);
    environment.push_back(std::string(kEnvService) + "=" + host::Utf16ToUtf8(name));
    environment.push_back(std::string(kEnvGeneration) + "=" + std::to_string(generation));
    return environment;
}

bool Supervisor::ReadConfig(ServiceConfig& config) {
    return ReadServiceConfig(registry_, name_, config) == kOk;
}

// Records an end that came before there was a process to watch. It takes the lock itself, so Run
// calls it after Launch has released its own.
void Supervisor::StopWith(WinError error) {
    RecordLock lock(root_, name_);
    ServiceRecord record = ReadRecord(root_, name_);
    if (record.generation != generation_) {
        return;
    }
    record.status = ServiceStatus{record.status.serviceType, kStopped, 0, error, 0, 0, 0};
    WriteRecord(root_, name_, record);
}

// The lock is held from the generation check until the new process is in the record, so no other
// holder of the lock sees a launched program without its id. On failure nothing is written here;
// Run hands the error to StopWith.
WinError Supervisor::Launch(const ServiceConfig& config, host::ProcessHandle& process) {
    RecordLock lock(root_, name_);
    ServiceRecord record = ReadRecord(root_, name_);
    if (record.generation != generation_) {
        return kErrServiceNotActive;
    }
    record.status.serviceType = config.serviceType;
    host::LaunchSpec spec;
    spec.program = record.image.hostProgram;
    spec.arguments = record.image.arguments;
    spec.environment = ServiceEnvironment(root_, name_, generation_);
    spec.replaceEnvironment = true;
    spec.workingDirectory = record.image.workingDirectory;
    spec.consoleLog = ScmFolder(root_) + "/" + ServiceId(name_) + ".log";
    spec.windowsImage = record.image.windowsImage;
    spec.hostImage = record.image.hostProgram;
    host::LaunchResult launched = host::StartProgram(root_, spec);
    if (launched.error != kOk) {
        return launched.error;
    }
    process = std::move(launched.process);
    // The start time goes with the pid because the system reuses pids; the pair tells this process
    // from a later one.
    record.process = ProcessId{process.Pid(), process.StartTime()};
    WriteRecord(root_, name_, record);
    return kOk;
}

// The timeout limits only how long the program may take to connect. With 1000 ms and 20 ms waits
// that is about 50 looks at the record.
RunEnd Supervisor::Watch(const host::ProcessHandle& process, std::uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (host::WaitForProcessExit(process, kPollMs) == host::WaitOutcome::Exited) {
            return RunEnd::Ended;
        }
        const ServiceRecord record = ReadRecord(root_, name_);
        if (record.generation != generation_) {
            return RunEnd::Superseded;
        }
        // Tested before the deadline, so a program that connected at the last moment is not
        // killed. From here the wait has no limit, and a change of generation is left for Finish
        // to find.
        if (record.connected) {
            host::WaitForProcessExit(process, -1);
            return RunEnd::Ended;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            host::TerminateProcessWithCode(process, kErrServiceRequestTimeout);
            // The process must be gone before Finish records the service as stopped.
            host::WaitForProcessExit(process, -1);
            return RunEnd::NotConnected;
        }
    }
}

// The exit code the end of a run leaves; `crashed` when the end counts as a failure.
std::uint32_t EndCode(const ServiceRecord& record, bool driver, RunEnd end,
                      const host::ProcessHandle& process, bool& crashed) {
    const ServiceStatus& status = record.status;
    crashed = false;
    // `crashed` stays false here, so a program that never connected is not restarted.
    if (end == RunEnd::NotConnected) {
        return kErrServiceRequestTimeout;
    }
    if (driver && !record.connected) {
        // The load failed: the code the driver reported, else the program's own.
        const std::uint32_t code = host::ProcessExitCode(process).value_or(0);
        // A failed load must not look like success: with no reported code, exit code 3 gives 3,
        // while exit code 0 or none gives kErrProcessAborted.
        return status.win32ExitCode != kOk ? status.win32ExitCode
               : code != kOk               ? code
                                           : kErrProcessAborted;
    }
    // A driver that exits while stop pending ended as asked; any other service has to have
    // reported kStopped, or its end counts as a crash.
    if (status.currentState == kStopped || (driver && status.currentState == kStopPending)) {
        return status.win32ExitCode;
    }
    crashed = true;
    return kErrProcessAborted;
}

// Counts the failure; true with the delay when the failure actions restart the service.
bool Supervisor::PlanRestart(ServiceRecord& record, std::uint32_t& delayMs) {
    FailureActions actions;
    ReadFailureActions(registry_, name_, actions);
    // The updated failure count lives only in the caller's record until Finish writes it.
    const FailureAction action =
        CountFailure(actions.resetPeriodSeconds, actions.actions, record.failures, BootTimeMs());
    delayMs = action.delayMs;
    return action.type == kActionRestart;
}

// The end of the program's run, recorded; true with `delayMs` when it is to be restarted.
bool Supervisor::Finish(const ServiceConfig& config, const host::ProcessHandle& process, RunEnd end,
                        std::uint32_t& delayMs) {
    RecordLock lock(root_, name_);
    ServiceRecord record = ReadRecord(root_, name_);
    if (record.generation != generation_) {
        return false;
    }
    const bool driver = config.serviceType == kKernelDriver;
    bool crashed = false;
    const std::uint32_t exitCode = EndCode(record, driver, end, process, crashed);
    if (driver) {
        // Fail open: filters a driver left mounted (it died without unloading) go before
        // the service counts as stopped, so the drives never stay unreachable.
        hostdrv::DetachFilterInstances(root_, host::Utf16ToUtf8(name_));
    }
    // Drivers have no failure actions.
    const bool restart = crashed && !driver && PlanRestart(record, delayMs);
    unlink(ControlSocketPath(root_, name_, generation_).c_str());  // left by a crash
    record.status = ServiceStatus{record.status.serviceType,
                                  kStopped,
                                  0,
                                  exitCode,
                                  record.status.serviceSpecificExitCode,
                                  0,
                                  0};
    WriteRecord(root_, name_, record);
    // Read afresh, since the service may have been marked for deletion while it ran. The key and
    // the record then go under the same lock, and a planned restart is dropped.
    ServiceConfig now;
    if (ReadServiceConfig(registry_, name_, now) == kOk && now.markedForDelete) {
        DeleteServiceKey(registry_, name_);
        RemoveRecord(root_, name_);
        return false;
    }
    // A crash during shutdown is still counted and recorded, but not restarted.
    return restart && !ShuttingDown();
}

// Sleeps in short steps so that a shutdown or another start cuts the delay short. It reads without
// the lock, which is why BeginRestart checks again; a delay of 0 goes straight there.
bool Supervisor::WaitForRestart(std::uint32_t delayMs) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    while (std::chrono::steady_clock::now() < due) {
        if (ShuttingDown() || ReadRecord(root_, name_).generation != generation_) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

// A new run under this supervisor, unless someone else has started the service meanwhile.
bool Supervisor::BeginRestart() {
    RecordLock lock(root_, name_);
    ServiceRecord record = ReadRecord(root_, name_);
    ServiceConfig config;
    if (record.generation != generation_ || ShuttingDown() || !ReadConfig(config) ||
        config.markedForDelete || config.startType == kDisabled) {
        return false;
    }
    // Generation 4 becomes 5, for example, which tells anyone comparing with 4 that the run is
    // over.
    generation_ = record.generation + 1;
    record.generation = generation_;
    record.status = ServiceStatus{config.serviceType, kStartPending, 0, 0, 0, 0, 0};
    record.process = ProcessId{};
    // Left set, it would make Watch take the new program for a connected one and wait without a
    // timeout.
    record.connected = false;
    return WriteRecord(root_, name_, record);
}

int Supervisor::Run() {
    {
        // StartService holds the lock until the record names this run.
        RecordLock lock(root_, name_);
        // The inner scope frees the lock before the loop, whose steps take it themselves.
        if (ReadRecord(root_, name_).generation != generation_) {
            return 1;
        }
    }
    while (true) {
        ServiceConfig config;
        if (!ReadConfig(config)) {
            StopWith(kErrServiceDoesNotExist);
            return 0;
        }
        host::ProcessHandle process;
        const WinError error = Launch(config, process);
        if (error != kOk) {
            StopWith(error);
            return 0;
        }
        const RunEnd end = Watch(process, PipeTimeoutMs(registry_));
        std::uint32_t delayMs = 0;
        // The order matters: a superseded run skips Finish, and each later step runs only if the
        // one before allowed the restart.
        if (end == RunEnd::Superseded || !Finish(config, process, end, delayMs) ||
            !WaitForRestart(delayMs) || !BeginRestart()) {
            return 0;
        }
    }
}

}  // namespace

int SuperviseService(const std::string& root, const std::u16string& name, std::uint64_t generation,
                     bool machine64) {
    Supervisor supervisor(root, name, generation, machine64);
    return supervisor.Run();
}

}  // namespace kyt::hostscm
