/*
 * Starts the services of a machine in order and brings them all down again. Both directions first
 * list the services with their configurations and give up before changing anything if that fails.
 * Boot sorts and starts them; shutdown asks, waits, and then kills, first for own-process services
 * and then for drivers. The state lies in the service records and a marker file, which shutdown
 * creates and boot removes, so records are read again at each stage.
 */
#include "platform/host/scm/machine_power.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/host/scm/image_resolve.h"
#include "platform/host/scm/manager_internal.h"
#include "platform/host/scm/service_keys.h"

namespace kyt::hostscm {
namespace {

constexpr int kDriverStopMs = 10000;
// Used for each killed process by itself, but as one shared limit for all supervisors together.
constexpr int kKillWaitMs = 5000;

struct Entry {
    std::u16string name;
    ServiceConfig config;
};

// The services of the machine; the registry's error when it cannot be read, and 5 when
// the manager's folder refuses this user.
WinError Services(const std::string& root, std::vector<Entry>& entries) {
    entries.clear();
    WinError error = CheckScmFolder(root);
    hostreg::Registry registry = OpenRegistryAt(root);
    std::vector<std::u16string> names;
    if (error == kOk) {
        error = ListServices(registry, names);
    }
    // The first real error ends the loop and can leave `entries` partly filled, so callers must
    // look at the error before using the list. Services marked for deletion are left out.
    for (std::size_t i = 0; error == kOk && i < names.size(); ++i) {
        Entry entry{std::move(names[i]), {}};
        error = ReadServiceConfig(registry, entry.name, entry.config);
        if (error == kErrServiceDoesNotExist) {
            error = kOk;  // deleted meanwhile
        } else if (error == kOk && !entry.config.markedForDelete) {
            entries.push_back(std::move(entry));
        }
    }
    return error;
}

bool StartsAtBoot(const ServiceConfig& config) {
    // Windows numbers the start types boot 0, system 1 and automatic 2, so "less than" picks boot
    // and system, which count for drivers only.
    return config.startType == kAutoStart ||
           (config.serviceType == kKernelDriver && config.startType < kAutoStart);
}

bool Running(const std::string& root, const std::u16string& name, ServiceRecord& record) {
    // The record is handed out even when the answer is false; ShutdownMachine needs its supervisor
    // in that case too.
    record = ReadRecord(root, name);
    return !IsStopped(record);
}

// Ends a run that did not end by itself, and records it stopped.
void ForceEnd(const std::string& root, const std::u16string& name) {
    // The kill and the wait come before the record is changed, and the generation read here ties
    // the entry to the run that was killed.
    const ServiceRecord record = ReadRecord(root, name);
    SignalProcess(record.process, SIGKILL);
    WaitProcessEnd(record.process, kKillWaitMs);
    RecordStopped(root, name, record.generation, kErrProcessAborted);
}

void SendShutdowns(const std::string& root, const std::vector<std::u16string>& names,
                   int timeoutMs) {
    // The controls go out before any waiting starts, so services can shut down side by side. Those
    // that are not connected or do not accept the control are skipped here and, if they are still
    // alive after the wait, killed by EndServices.
    for (const std::u16string& name : names) {
        ServiceRecord record;
        if (Running(root, name, record) && record.connected &&
            (EffectiveStatus(record).controlsAccepted & kAcceptShutdown) != 0) {
            ServiceStatus ignored;
            SendControl(root, name, record, kControlShutdown, timeoutMs, ignored);
        }
    }
}

void WaitAllEnded(const std::string& root, const std::vector<std::u16string>& names,
                  std::chrono::steady_clock::time_point deadline) {
    for (const std::u16string& name : names) {
        const ServiceRecord record = ReadRecord(root, name);
        // All waits share one deadline, so the services together get the time limit once, not each
        // in turn. When it has passed, the remaining ones get 0 ms instead of a negative number.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        WaitProcessEnd(record.process, static_cast<int>(std::max<long long>(0, left.count())));
    }
}

std::vector<ServiceOutcome> EndServices(const std::string& root,
                                        const std::vector<std::u16string>& names) {
    std::vector<ServiceOutcome> outcomes;
    for (const std::u16string& name : names) {
        const ServiceRecord record = ReadRecord(root, name);
        // Taken before the kill, because the outcome depends on whether the process was still
        // alive. A process that ended without recording it is recorded as aborted here, yet its
        // outcome is 0.
        const bool alive = IsAlive(record.process);
        if (alive) {
            ForceEnd(root, name);
        } else if (!IsStopped(record)) {
            RecordStopped(root, name, record.generation, kErrProcessAborted);
        }
        outcomes.push_back({name, alive ? kErrServiceRequestTimeout : kOk});
    }
    return outcomes;
}

void ComeToRest(const std::string& root, const std::vector<std::u16string>& names) {
    for (const std::u16string& name : names) {
        SettleService(root, name);
    }
}

// Every supervisor has recorded its run's end and gone (bounded), so nothing of the manager
// writes on the machine after the shutdown.
void WaitSupervisorsGone(const std::vector<ProcessId>& supervisors) {
    // One deadline for the whole list: a supervisor that hangs uses up the time of those after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKillWaitMs);
    for (const ProcessId& supervisor : supervisors) {
        while (!IsGone(supervisor) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace

PowerOutcome BootMachine(const std::string& root) {
    PowerOutcome result;
    std::vector<Entry> entries;
    result.error = Services(root, entries);
    if (result.error != kOk) {
        return result;
    }
    // Removed before the first start, and only once the services could be read, so a boot that
    // fails above leaves the marker in place.
    unlink(ShutdownMarkerPath(root).c_str());
    // A stable sort keeps the listed order among equals. An automatic service, a system driver and
    // a boot driver come out as boot driver, system driver, service.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const bool aDriver = a.config.serviceType == kKernelDriver;
        const bool bDriver = b.config.serviceType == kKernelDriver;
        if (aDriver != bDriver) {
            return aDriver;
        }
        return a.config.startType < b.config.startType;
    });
    for (const Entry& entry : entries) {
        if (StartsAtBoot(entry.config)) {
            // An entry may already be running as a dependency of an earlier one, which is no
            // failure. Other errors are noted for that service and the loop goes on.
            WinError error = StartByName(root, entry.name, {}, 0);
            result.services.push_back(
                {entry.name, error == kErrServiceAlreadyRunning ? kOk : error});
        }
    }
    return result;
}

PowerOutcome ShutdownMachine(const std::string& root, int timeoutMs) {
    PowerOutcome result;
    std::vector<Entry> entries;
    result.error = Services(root, entries);
    if (result.error != kOk) {
        return result;
    }
    // Created before any record is looked at or any control is sent. Opening without O_EXCL
    // accepts a marker left by an earlier shutdown.
    const int marker = open(ShutdownMarkerPath(root).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) {
        close(marker);
    }
    // Fixed before the controls are sent, so time spent on sending is taken from the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::u16string> services;
    std::vector<std::u16string> drivers;
    std::vector<ProcessId> supervisors;
    for (const Entry& entry : entries) {
        ServiceRecord record;
        const bool running = Running(root, entry.name, record);
        if (IsAlive(record.supervisor)) {
            supervisors.push_back(record.supervisor);  // also one waiting to restart
        }
        if (running) {
            (entry.config.serviceType == kKernelDriver ? drivers : services).push_back(entry.name);
        }
    }
    // Drivers are left alone until the services have ended, since a running service may still be
    // using one.
    SendShutdowns(root, services, timeoutMs);
    WaitAllEnded(root, services, deadline);
    result.services = EndServices(root, services);
    for (const std::u16string& name : drivers) {
        ServiceStatus ignored;
        ServiceRecord record;
        // Read again, because a driver may have stopped while the services were going down.
        if (Running(root, name, record) &&
            (EffectiveStatus(record).controlsAccepted & kAcceptStop) != 0) {
            StopDriver(root, name, kDriverStopMs, ignored);
        }
    }
    // Catches drivers that do not accept a stop as well as those that did not finish it; their
    // outcomes follow those of the services.
    std::vector<ServiceOutcome> driverOutcomes = EndServices(root, drivers);
    result.services.insert(result.services.end(), driverOutcomes.begin(), driverOutcomes.end());
    // Supervisors may still be writing records, so the services are settled only after this wait.
    WaitSupervisorsGone(supervisors);
    ComeToRest(root, services);
    ComeToRest(root, drivers);
    return result;
}

}  // namespace kyt::hostscm
