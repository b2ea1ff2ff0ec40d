/*
 * Finds a service's live processes in one pass over /proc, without consulting its record. Each pid
 * is tested as a supervisor by its command line and, failing that, as the program by its
 * environment, so one process never fills both roles. Matches compete in Prefer, which keeps one
 * best process for each role together with its generation. A proc file that is unreadable or too
 * large becomes an empty list, which matches neither test, so that process is passed over.
 */
#include "platform/host/scm/run_discovery.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/host/process/pid_listing.h"
#include "platform/host/process/proc_stat.h"
#include "platform/host/registry/upcase.h"
#include "platform/host/scm/launch_context.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostscm {
namespace {

constexpr std::size_t kMaxProcFileBytes = 1 << 20;
constexpr std::string_view kSupervisorName = "kyt_scm_supervisor";

// The zero-separated strings of /proc/PID/<file>; empty when it cannot be read.
std::vector<std::string> ProcStrings(std::uint32_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
    std::string text;
    char buffer[4096];
    // The last read is usually short and sets the fail state, so gcount decides whether bytes
    // still arrived. Without it the final part under 4096 bytes would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Gives nothing rather than a cut list, in which a variable could be missing or shortened.
        if (text.size() > kMaxProcFileBytes) {
            return {};
        }
    }
    std::vector<std::string> strings;
    // Empty strings are kept so that argument positions hold, and the closing zero adds no entry:
    // the bytes a 0 0 b 0 give a, an empty string and b.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\0', start);
        end = end == std::string::npos ? text.size() : end;
        strings.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

bool ParseGeneration(const std::string& text, std::uint64_t& generation) {
    char* end = nullptr;
    generation = std::strtoull(text.c_str(), &end, 10);
    // The whole text must be used up: "12" gives 12, "12x" fails. Empty text needs its own test,
    // since there the end pointer equals the text's end too. `generation` is overwritten even on
    // failure.
    return !text.empty() && end == text.c_str() + text.size();
}

bool SameName(const std::string& utf8, std::u16string_view name) {
    return hostreg::NamesEqual(host::Utf8ToUtf16(utf8), name);
}

bool IsSupervisorOf(const std::vector<std::string>& argv, const std::string& root,
                    std::u16string_view name, std::uint64_t& generation) {
    // Only the tail of argv[0] is compared, so the program may lie in any directory. The size test
    // must come first, or the subtraction would wrap for a short name.
    if (argv.size() != 5 || argv[0].size() < kSupervisorName.size() ||
        argv[0].compare(argv[0].size() - kSupervisorName.size(), kSupervisorName.size(),
                        kSupervisorName) != 0) {
        return false;
    }
    return argv[1] == root && SameName(argv[2], name) && ParseGeneration(argv[3], generation) &&
           (argv[4] == "32" || argv[4] == "64");
}

std::string Variable(const std::vector<std::string>& environment, std::string_view variable) {
    for (const std::string& entry : environment) {
        // The '=' must follow directly, so looking for A does not match AB=1; the size test keeps
        // that index in range. A missing variable and an empty one look the same.
        if (entry.size() > variable.size() && entry.compare(0, variable.size(), variable) == 0 &&
            entry[variable.size()] == '=') {
            return entry.substr(variable.size() + 1);
        }
    }
    return {};
}

bool IsProgramOf(const std::vector<std::string>& environment, const std::string& root,
                 std::u16string_view name, std::uint64_t& generation) {
    return Variable(environment, kEnvRoot) == root &&
           SameName(Variable(environment, kEnvService), name) &&
           ParseGeneration(Variable(environment, kEnvGeneration), generation);
}

// Of several candidates the later run wins; within one run the first started process is
// the program (its children inherit its environment).
void Prefer(ProcessId candidate, std::uint64_t generation, ProcessId& best,
            std::uint64_t& bestGeneration) {
    // Pid 0 marks an empty slot. Generation 3 started at 500 replaces generation 2 started at 900,
    // and generation 3 started at 400 then replaces that.
    if (best.pid == 0 || generation > bestGeneration ||
        (generation == bestGeneration && candidate.startTime < best.startTime)) {
        best = candidate;
        bestGeneration = generation;
    }
}

}  // namespace

bool DiscoverRun(const std::string& root, std::u16string_view name, DiscoveredRun& run) {
    run = DiscoveredRun{};
    std::uint64_t supervisorGeneration = 0;
    std::uint64_t programGeneration = 0;
    for (std::uint32_t pid : host::ListPidNamedEntries("/proc")) {
        host::ProcStat stat;
        // A process can end during the scan, which makes the read fail; zombies still have an
        // entry but no longer run anything.
        if (!host::ReadProcStat(pid, &stat) || stat.state == 'Z' || stat.state == 'X') {
            continue;
        }
        const ProcessId id{pid, stat.startTime};
        std::uint64_t generation = 0;
        if (IsSupervisorOf(ProcStrings(pid, "cmdline"), root, name, generation)) {
            Prefer(id, generation, run.supervisor, supervisorGeneration);
        } else if (IsProgramOf(ProcStrings(pid, "environ"), root, name, generation)) {
            Prefer(id, generation, run.process, programGeneration);
        }
    }
    // A supervisor that restarted the program keeps the generation it was started with.
    run.generation = run.process.pid != 0 ? programGeneration : supervisorGeneration;
    // One of the two is enough, so a caller must test each pid for 0 before using it.
    return run.supervisor.pid != 0 || run.process.pid != 0;
}

}  // namespace kyt::hostscm
