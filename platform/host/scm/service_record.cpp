/*
 * Keeps each service's current run as a small text file under the machine's folder, so that
 * unrelated processes can share it. Writers take the service's RecordLock, read the record, change
 * it and write it back; FormatRecord and ParseRecord are the two halves of the file format.
 * Readers need no lock, because a record is swapped in whole by rename. What a record says is then
 * weighed against the live processes it names: EffectiveStatus reports a run as stopped once those
 * have ended, and ReadRecord rebuilds a lost record from a run that is still found alive.
 */
#include "platform/host/scm/service_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/host/base/fd_io.h"
#include "platform/host/base/fnv1a.h"
#include "platform/host/process/proc_stat.h"
#include "platform/host/registry/upcase.h"
#include "platform/host/scm/run_discovery.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostscm {
namespace {

// ReadRecordFile gives up on a file larger than this (1 MiB) and treats it like a damaged one.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

// Text values are written in hex so that a space or line break inside an argument or path cannot
// split a record's line. An empty value gives an empty string.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // Without the cast a signed char of 0xC3 would be negative and index outside the digits;
        // as an unsigned byte it gives "c3".
        auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Takes lower-case digits only, as Hex writes them: "4a" becomes 4 * 16 + 10 = 74, the letter J.
// On false, out may already hold the bytes before the bad digit.
bool Unhex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            char c = hex[j];
            unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                             : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                                    : 16;
            if (digit > 15) {
                return false;
            }
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
    }
    return true;
}

template <class T>
bool ReadNumbers(std::istringstream& in, T& value) {
    in >> value;
    return !in.fail();
}

// The lines every record has, one bit each; a record without them all is damaged.
constexpr unsigned kGenerationLine = 1;
constexpr unsigned kStatusLine = 2;
// Set by the "process" line alone; FormatRecord writes "supervisor" just before it, so a file cut
// off ahead of either lacks this bit.
constexpr unsigned kProcessLines = 4;
constexpr unsigned kConnectedLine = 8;
constexpr unsigned kFailuresLine = 16;
// The sum of the bits above, 1 + 2 + 4 + 8 + 16. A new required line needs its own bit, a case in
// FixedLineBit and a place in this sum.
constexpr unsigned kAllFixedLines = 31;

// Words that may be absent or repeated, such as "arg", give 0 and so leave the mask of seen lines
// as it was.
unsigned FixedLineBit(const std::string& word) {
    if (word == "generation") {
        return kGenerationLine;
    }
    if (word == "status") {
        return kStatusLine;
    }
    if (word == "process") {
        return kProcessLines;
    }
    return word == "connected" ? kConnectedLine : word == "failures" ? kFailuresLine : 0;
}

// Reads the rest of one line into the record. An unknown word, a blank line or a missing number is
// a failure, so a new kind of line makes the whole record unreadable to a program built without
// it.
bool ParseLine(const std::string& word, std::istringstream& in, ServiceRecord& r) {
    if (word == "generation") {
        return ReadNumbers(in, r.generation);
    }
    if (word == "status") {
        ServiceStatus& s = r.status;
        in >> s.serviceType >> s.currentState >> s.controlsAccepted >> s.win32ExitCode >>
            s.serviceSpecificExitCode >> s.checkPoint >> s.waitHint;
        return !in.fail();
    }
    if (word == "supervisor" || word == "process") {
        ProcessId& p = word == "process" ? r.process : r.supervisor;
        in >> p.pid >> p.startTime;
        return !in.fail();
    }
    if (word == "connected") {
        int flag = 0;
        in >> flag;
        r.connected = flag == 1;
        return !in.fail();
    }
    if (word == "failures") {
        in >> r.failures.count >> r.failures.lastFailureMs;
        return !in.fail();
    }
    // The remaining lines carry one hex value. An empty one ("workdir " with nothing after it)
    // leaves hex empty, which Unhex accepts as an empty string.
    std::string hex;
    std::string text;
    in >> hex;
    if (!Unhex(hex, text)) {
        return false;
    }
    if (word == "arg") {
        r.arguments.push_back(host::Utf8ToUtf16(text));
    } else if (word == "program") {
        r.image.hostProgram = text;
    } else if (word == "argv") {
        r.image.arguments.push_back(text);
    } else if (word == "image") {
        r.image.windowsImage = host::Utf8ToUtf16(text);
    } else if (word == "workdir") {
        r.image.workingDirectory = text;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string ScmFolder(const std::string& root) {
    return root + "/run/scm";
}

bool EnsureScmFolder(const std::string& root) {
    // Never the root itself: a late writer must not bring back a machine that was removed.
    mkdir((root + "/run").c_str(), 0755);
    // The records and sockets are the manager's: nobody but the machine's user enters.
    if (mkdir(ScmFolder(root).c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // EEXIST is also what mkdir reports when a plain file has that name, so the path is checked to
    // be a directory.
    struct stat info {};
    return stat(ScmFolder(root).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

WinError CheckScmFolder(const std::string& root) {
    if (!EnsureScmFolder(root)) {
        // errno is looked at only after access has failed. A root that exists but shuts this user
        // out gives EACCES and so access denied; a missing root gives ENOENT and so path not
        // found.
        const bool refused = access(root.c_str(), W_OK | X_OK) != 0 && errno == EACCES;
        return refused ? kErrAccessDenied : kErrPathNotFound;
    }
    // The folder may have been made earlier by another user, in which case EnsureScmFolder
    // succeeds though this process cannot enter it.
    return access(ScmFolder(root).c_str(), R_OK | W_OK | X_OK) == 0 ? kOk : kErrAccessDenied;
}

// Every file name of a service is built from this, so all processes must derive it alike:
// upper-case first, then UTF-8, then the hash, padded with zeros to 16 digits. The buffer's 17th
// character is the terminator.
std::string ServiceId(std::u16string_view name) {
    std::string key = host::Utf16ToUtf8(hostreg::Upcase(name));
    const std::uint64_t hash = host::Fnv1a64(key);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string RecordPath(const std::string& root, std::u16string_view name) {
    return ScmFolder(root) + "/" + ServiceId(name) + ".rec";
}

std::string ControlSocketPath(const std::string& root, std::u16string_view name,
                              std::uint64_t generation) {
    return ScmFolder(root) + "/" + ServiceId(name) + "-" + std::to_string(generation) + ".ctl";
}

std::string ShutdownMarkerPath(const std::string& root) {
    return ScmFolder(root) + "/shutdown";
}

// The numbers on a line have no labels, so their order here must match the order in which
// ParseLine reads them.
std::string FormatRecord(const ServiceRecord& r) {
    std::ostringstream out;
    const ServiceStatus& s = r.status;
    out << "generation " << r.generation << "\n"
        << "status " << s.serviceType << ' ' << s.currentState << ' ' << s.controlsAccepted << ' '
        << s.win32ExitCode << ' ' << s.serviceSpecificExitCode << ' ' << s.checkPoint << ' '
        << s.waitHint << "\n"
        << "supervisor " << r.supervisor.pid << ' ' << r.supervisor.startTime << "\n"
        << "process " << r.process.pid << ' ' << r.process.startTime << "\n"
        << "connected " << (r.connected ? 1 : 0) << "\n"
        << "failures " << r.failures.count << ' ' << r.failures.lastFailureMs << "\n";
    // One line per argument, in order; ParseLine appends them in the same order, and an empty list
    // writes no line.
    for (const std::u16string& arg : r.arguments) {
        out << "arg " << Hex(host::Utf16ToUtf8(arg)) << "\n";
    }
    out << "program " << Hex(r.image.hostProgram) << "\n";
    for (const std::string& arg : r.image.arguments) {
        out << "argv " << Hex(arg) << "\n";
    }
    out << "image " << Hex(host::Utf16ToUtf8(r.image.windowsImage)) << "\n"
        << "workdir " << Hex(r.image.workingDirectory) << "\n";
    return out.str();
}

bool ParseRecord(std::string_view text, ServiceRecord& record) {
    // Filled apart from the caller's record, which stays untouched when a line fails or a required
    // one is absent.
    ServiceRecord parsed;
    std::istringstream lines{std::string(text)};
    std::string line;
    unsigned seen = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (!ParseLine(word, in, parsed)) {
            return false;
        }
        seen |= FixedLineBit(word);
    }
    if (seen != kAllFixedLines) {
        return false;  // cut short
    }
    record = std::move(parsed);
    return true;
}

namespace {

// The file's record; false when it is missing or damaged.
bool ReadRecordFile(const std::string& path, ServiceRecord& record) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string text;
    char buffer[4096];
    // The last, short read fails but still delivers bytes, hence the gcount test: a file of 5,000
    // bytes comes as 4,096, then 904, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxRecordBytes) {
            return false;
        }
    }
    return ParseRecord(text, record);
}

// What the live processes tell of a run whose record is lost. The controls it takes are
// not known until it reports again: stop and shutdown are assumed, so it can be ended.
ServiceRecord RecoveredRecord(const DiscoveredRun& run) {
    ServiceRecord record;
    record.generation = run.generation;
    record.supervisor = run.supervisor;
    record.process = run.process;
    // A program that was found counts as connected and running; with only a supervisor found, the
    // run is still starting.
    record.connected = run.process.pid != 0;
    record.status = ServiceStatus{
        0, record.connected ? kRunning : kStartPending, kAcceptStop | kAcceptShutdown, 0, 0, 0, 0};
    return record;
}

}  // namespace

ServiceRecord ReadRecord(const std::string& root, std::u16string_view name) {
    ServiceRecord record;
    if (ReadRecordFile(RecordPath(root, name), record)) {
        return record;
    }
    // A lost record must not make a running service look stopped (and so be started twice).
    DiscoveredRun run;
    // With no live run either, the default record says generation 0, stopped and never started.
    return DiscoverRun(root, name, run) ? RecoveredRecord(run) : ServiceRecord{};
}

bool WriteRecord(const std::string& root, std::u16string_view name, const ServiceRecord& record) {
    // One writer at a time holds the record's lock, so one temporary name per service serves.
    const std::string path = RecordPath(root, name);
    // In the same folder as the record, so that rename stays within one file system and replaces
    // the old record in a single step.
    const std::string temp = path + ".new";
    const std::string text = FormatRecord(record);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = host::WriteAll(fd, text);
    // close comes first in the expression so that the descriptor is released even after a failed
    // write; its own error counts as a failed write too.
    ok = close(fd) == 0 && ok;
    // On failure the old record stays in place, and a leftover temporary file is truncated by the
    // next write.
    return ok && rename(temp.c_str(), path.c_str()) == 0;
}

void RemoveRecord(const std::string& root, std::u16string_view name) {
    // The socket's name contains the generation, which is known only from the record, so this must
    // come before the record is unlinked. The lock file stays: if it were removed, another process
    // could lock a new file while the old one is still held.
    unlink(ControlSocketPath(root, name, ReadRecord(root, name).generation).c_str());
    unlink(RecordPath(root, name).c_str());
}

namespace {

// -1 when the manager's folder cannot be made.
int OpenRecordLockFile(const std::string& root, std::u16string_view name) {
    if (!EnsureScmFolder(root)) {
        return -1;
    }
    const std::string path = ScmFolder(root) + "/" + ServiceId(name) + ".lock";
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

// Construction does not report failure; callers must check held() before they change the record.
RecordLock::RecordLock(const std::string& root, std::u16string_view name)
    : lock_(OpenRecordLockFile(root, name)) {}

// The start time guards against a pid that was reused by another process. A zombie ('Z') has
// already ended, so it is not alive, though IsGone does not call it gone either.
bool IsAlive(const ProcessId& process) {
    host::ProcStat stat;
    return process.pid != 0 && host::ReadProcStat(process.pid, &stat) &&
           stat.startTime == process.startTime && stat.state != 'Z' && stat.state != 'X';
}

bool IsGone(const ProcessId& process) {
    host::ProcStat stat;
    return process.pid == 0 || !host::ReadProcStat(process.pid, &stat) ||
           stat.startTime != process.startTime;
}

// The pid must still belong to the process meant when this is called, since the start time is
// taken from whatever holds it now.
ProcessId IdentifyProcess(std::uint32_t pid) {
    host::ProcStat stat;
    if (pid == 0 || !host::ReadProcStat(pid, &stat)) {
        return {pid, 0};
    }
    return {pid, stat.startTime};
}

// Works on a copy and writes nothing back. If the record says running with exit code 0 but the
// program was killed, the caller gets stopped with kErrProcessAborted; a record already marked
// stopped keeps its own exit code.
ServiceStatus EffectiveStatus(const ServiceRecord& record) {
    ServiceStatus status = record.status;
    if (status.currentState == kStopped) {
        return status;
    }
    // A driver's run ends when its supervisor has undone what the program left behind
    // (filter mounts of a driver that died), so it is stopped only after that.
    const bool driver = status.serviceType == kKernelDriver;
    // Until the program's pid is recorded, only the supervisor can show that the run is under way.
    const bool alive = record.process.pid != 0
                           ? IsAlive(record.process) || (driver && IsAlive(record.supervisor))
                           : IsAlive(record.supervisor);
    if (alive) {
        return status;
    }
    status.currentState = kStopped;
    status.controlsAccepted = 0;
    status.win32ExitCode = kErrProcessAborted;
    status.checkPoint = 0;
    status.waitHint = 0;
    return status;
}

bool IsStopped(const ServiceRecord& record) {
    return EffectiveStatus(record).currentState == kStopped;
}

// CLOCK_BOOTTIME ignores changes of the wall clock and counts time spent suspended, but starts
// afresh at each boot, so values compare only within one boot. 12 s and 345,678,901 ns give 12,000
// + 345 = 12,345.
std::uint64_t BootTimeMs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace kyt::hostscm
