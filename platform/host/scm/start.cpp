// StartService: dependencies, the supervisor's launch and the wait for the service's report.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/host/process/launch.h"
#include "platform/host/registry/upcase.h"
#include "platform/host/scm/image_resolve.h"
#include "platform/host/scm/manager_internal.h"
#include "platform/host/scm/service_keys.h"
#include "platform/host/text/text_codec.h"

extern char** environ;

namespace kyt::hostscm {
namespace {

// Deeper chains than this are taken for a dependency cycle.
constexpr int kMaxDependencyDepth = 16;
// Beyond the pipe time-out, for the supervisor to record that it ended the program.
constexpr std::uint32_t kGraceMs = 2000;
// Services of Windows itself that the host machine provides without a program.
constexpr const char16_t* kBuiltInServices[] = {u"FltMgr"};

bool IsBuiltIn(std::u16string_view name) {
    for (const char16_t* builtIn : kBuiltInServices) {
        if (hostreg::NamesEqual(name, builtIn)) {
            return true;
        }
    }
    return false;
}

WinError StartDependencies(const std::string& root, hostreg::Registry& registry,
                           const ServiceConfig& config, int depth) {
    for (const std::u16string& dependency : config.dependencies) {
        // Load-order groups have no meaning on the host machine.
        if (dependency.empty() || dependency[0] == u'+' || IsBuiltIn(dependency)) {
            continue;
        }
        ServiceConfig needed;
        if (ReadServiceConfig(registry, dependency, needed) != kOk || needed.markedForDelete) {
            return kErrServiceDependencyDeleted;
        }
        const WinError error = StartByName(root, dependency, {}, depth + 1);
        if (error != kOk && error != kErrServiceAlreadyRunning) {
            return kErrServiceDependencyFail;
        }
    }
    return kOk;
}

// The caller's environment without the variables that name a service's run: a supervisor
// started by a service program must not pass for that program (run_discovery.h).
std::vector<std::string> SupervisorEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "KYT_SCM_SERVICE=", 16) != 0 &&
            std::strncmp(*entry, "KYT_SCM_GENERATION=", 19) != 0) {
            environment.emplace_back(*entry);
        }
    }
    return environment;
}

WinError LaunchSupervisor(const std::string& root, std::u16string_view name,
                          std::uint64_t generation, ProcessId& supervisor) {
    host::LaunchSpec spec;
    spec.program = SupervisorProgram();
    spec.environment = SupervisorEnvironment();
    spec.replaceEnvironment = true;
    spec.arguments = {root, host::Utf16ToUtf8(name), std::to_string(generation),
                      MachineIs64Bit(root) ? "64" : "32"};
    spec.consoleLog = ScmFolder(root) + "/" + ServiceId(name) + ".log";
    host::LaunchResult launched = host::StartProgram(root, spec);
    if (launched.error != kOk) {
        return launched.error;
    }
    supervisor = {launched.process.Pid(), launched.process.StartTime()};
    return kOk;
}

// Writes the new run's record and starts its supervisor, under the record's lock so that
// two starts never both see the service stopped.
WinError BeginRun(const std::string& root, std::u16string_view name, const ServiceConfig& config,
                  const std::vector<std::u16string>& arguments, const ProgramImage& image,
                  std::uint64_t& generation) {
    RecordLock lock(root, name);
    if (!lock.held()) {
        return kErrPathNotFound;
    }
    ServiceRecord record = ReadRecord(root, name);
    if (!IsStopped(record)) {
        return kErrServiceAlreadyRunning;
    }
    generation = record.generation + 1;
    ProcessId supervisor;
    const WinError error = LaunchSupervisor(root, name, generation, supervisor);
    if (error != kOk) {
        return error;
    }
    record.generation = generation;
    record.status = ServiceStatus{config.serviceType, kStartPending, 0, 0, 0, 0, 0};
    record.supervisor = supervisor;
    record.process = ProcessId{};
    record.connected = false;
    record.arguments = arguments;
    record.image = image;
    return WriteRecord(root, name, record) ? kOk : kErrPathNotFound;
}

// The result of StartService once the run has got somewhere; false while it has not.
bool StartOutcome(const ServiceRecord& record, bool driver, WinError& result) {
    const ServiceStatus status = EffectiveStatus(record);
    if (driver ? status.currentState == kRunning
               : record.connected && status.currentState != kStartPending) {
        result = kOk;
        return true;
    }
    if (status.currentState == kStopped && !(record.connected && !driver)) {
        // A live supervisor is about to record why the program ended (its time-out, a
        // driver's load failure): that is the answer, not the bare end.
        if (record.status.currentState != kStopped && IsAlive(record.supervisor)) {
            return false;
        }
        result = status.win32ExitCode != kOk ? status.win32ExitCode : kErrProcessAborted;
        return true;
    }
    return false;
}

WinError WaitForStart(const std::string& root, std::u16string_view name, std::uint64_t generation,
                      bool driver, std::uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool connected = false;
    while (true) {
        const ServiceRecord record = ReadRecord(root, name);
        WinError result = kOk;
        if (record.generation != generation) {
            // The supervisor restarted it: this run ended, before or after connecting.
            return connected ? kOk : kErrProcessAborted;
        }
        connected = record.connected;
        if (StartOutcome(record, driver, result)) {
            return result;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline && record.connected && !driver) {
            return kOk;  // connected and still starting: as far as StartService waits
        }
        if (now > deadline + std::chrono::milliseconds(kGraceMs)) {
            return kErrServiceRequestTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

void SettleService(const std::string& root, std::u16string_view name) {
    // A running service has nothing to settle; that answer needs no registry read.
    const ServiceRecord record = ReadRecord(root, name);
    if (!IsStopped(record)) {
        return;
    }
    // A run whose supervisor and program both died (killed together) left its socket.
    if (record.generation != 0 && IsGone(record.supervisor) && IsGone(record.process)) {
        unlink(ControlSocketPath(root, name, record.generation).c_str());
    }
    hostreg::Registry registry = OpenRegistryAt(root);
    ServiceConfig config;
    if (ReadServiceConfig(registry, name, config) != kOk || !config.markedForDelete) {
        return;
    }
    RecordLock lock(root, name);
    if (ReadServiceConfig(registry, name, config) == kOk && config.markedForDelete &&
        IsStopped(ReadRecord(root, name))) {
        DeleteServiceKey(registry, name);
        RemoveRecord(root, name);
    }
}

WinError StartByName(const std::string& root, std::u16string_view name,
                     const std::vector<std::u16string>& arguments, int depth) {
    if (depth > kMaxDependencyDepth) {
        return kErrServiceDependencyFail;
    }
    SettleService(root, name);
    hostreg::Registry registry = OpenRegistryAt(root);
    ServiceConfig config;
    WinError error = ReadServiceConfig(registry, name, config);
    if (error != kOk) {
        return error;
    }
    if (config.markedForDelete) {
        return kErrServiceMarkedForDelete;
    }
    if (config.startType == kDisabled) {
        return kErrServiceDisabled;
    }
    if (config.serviceType != kKernelDriver && config.serviceType != kWin32OwnProcess) {
        return kErrInvalidParameter;
    }
    if (!IsStopped(ReadRecord(root, name))) {
        return kErrServiceAlreadyRunning;
    }
    const std::shared_ptr<const os::host::Machine> machine = MachineAt(root);
    if (!machine) {
        return kErrPathNotFound;
    }
    ProgramImage image;
    error = ResolveImage(*machine, config, image);
    if (error == kOk) {
        error = StartDependencies(root, registry, config, depth);
    }
    std::uint64_t generation = 0;
    if (error == kOk) {
        error = BeginRun(root, name, config, arguments, image, generation);
    }
    return error != kOk ? error
                        : WaitForStart(root, name, generation, config.serviceType == kKernelDriver,
                                       PipeTimeoutMs(registry));
}

std::string SupervisorProgram() {
    const char* configured = std::getenv("KYT_SCM_SUPERVISOR");
    return configured != nullptr && *configured != '\0' ? configured : KYT_SCM_SUPERVISOR_PATH;
}

}  // namespace kyt::hostscm
