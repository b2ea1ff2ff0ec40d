// What the machine knows about a service's current run, shared by every process of the
// machine through files under <root>/run/scm/ (a folder only the machine's user may enter):
//   <id>.rec    the record (whole-file replacements, so a reader never sees half of one)
//   <id>.lock   flock held for every read-modify-write of the record
//   <id>-<generation>.ctl  the dispatcher's control socket while an own-process service
//               runs (one per run, so the end of an old run never removes a new one's)
// <id> is the FNV-1a 64 hash of the upper-cased name in UTF-8, in hex, so names compare
// without regard to case and the socket path stays short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/base/file_lock.h"
#include "platform/host/scm/failure_actions.h"
#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

// A process named by pid and start time, never by the pid alone.
struct ProcessId {
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;
};

// The program a run starts, as StartService resolved it from the image path.
struct ProgramImage {
    std::string hostProgram;
    std::vector<std::string> arguments;  // argv[1...], UTF-8
    std::u16string windowsImage;         // what snapshots show
    std::string workingDirectory;        // empty keeps the supervisor's
};

struct ServiceRecord {
    std::uint64_t generation = 0;  // bumped by every start, so a stale writer is recognised
    ServiceStatus status{0, kStopped, 0, kErrServiceNeverStarted, 0, 0, 0};
    ProcessId supervisor;
    ProcessId process;       // the service program, once started
    bool connected = false;  // dispatcher connected, or driver reported its load
    FailureCount failures;
    std::vector<std::u16string> arguments;  // StartService's, for ServiceMain
    ProgramImage image;
};

std::string ScmFolder(const std::string& root);
bool EnsureScmFolder(const std::string& root);
// 0 when the manager's folder is there (made if need be) and this process may use it; 5
// for a user other than the machine's, whom the folder keeps out; 3 without a machine.
WinError CheckScmFolder(const std::string& root);
std::string ServiceId(std::u16string_view name);
std::string RecordPath(const std::string& root, std::u16string_view name);
std::string ControlSocketPath(const std::string& root, std::u16string_view name,
                              std::uint64_t generation);
// Present while the machine shuts down: no service is restarted then.
std::string ShutdownMarkerPath(const std::string& root);

std::string FormatRecord(const ServiceRecord& record);
bool ParseRecord(std::string_view text, ServiceRecord& record);

// A missing or unreadable record is a service that has never run.
ServiceRecord ReadRecord(const std::string& root, std::u16string_view name);
bool WriteRecord(const std::string& root, std::u16string_view name, const ServiceRecord& record);
void RemoveRecord(const std::string& root, std::u16string_view name);

// The exclusive lock of one service's record, across processes and threads.
class RecordLock {
  public:
    RecordLock(const std::string& root, std::u16string_view name);
    bool held() const { return lock_.held(); }

  private:
    host::ExclusiveFileLock lock_;
};

bool IsAlive(const ProcessId& process);
// True once the process has been reaped (a zombie is not gone yet).
bool IsGone(const ProcessId& process);
ProcessId IdentifyProcess(std::uint32_t pid);  // start time 0 when there is no such process

// The status as it truly is: a record whose processes have all ended is stopped, whatever
// it says (a supervisor that crashed cannot leave a service "running").
ServiceStatus EffectiveStatus(const ServiceRecord& record);
bool IsStopped(const ServiceRecord& record);

std::uint64_t BootTimeMs();

}  // namespace kyt::hostscm
