// kythost fltmc [filters|instances]: the running minifilters of the machine and their
// instances, as Windows' fltmc prints them, from the host Filter Manager's records
// (<root>/run/fltmgr/) checked against the live mounts and processes.
#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ostream>

#include "driver/host/instances/filter_instances.h"
#include "tools/kythost/commands.h"

namespace kyt::kythost {
namespace {

constexpr char kUsage[] = "fltmc [filters|instances]";

// The pid must be positive, because kill gives 0 and negative numbers a meaning for process
// groups, and a record with pid 0 would look alive. Signal 0 delivers nothing and only tests for
// existence; EPERM means that the process exists but belongs to someone else.
bool Running(const hostdrv::FilterRecord& record) {
    return record.pid > 0 && (kill(record.pid, 0) == 0 || errno == EPERM);
}

// Filters whose driver runs, with only the instances mounted now.
std::vector<hostdrv::FilterRecord> LiveFilters(const std::string& root) {
    // Read once, so that all filters are judged against the same mount table.
    const std::vector<hostdrv::MountEntry> mounts = hostdrv::ReadMountInfo();
    std::vector<hostdrv::FilterRecord> live;
    for (hostdrv::FilterRecord record : hostdrv::ReadFilterRecords(root)) {
        if (!Running(record)) {
            continue;
        }
        std::vector<hostdrv::FilterInstance> attached;
        for (const hostdrv::FilterInstance& i : record.instances) {
            if (hostdrv::IsInstanceMounted(mounts, i)) {
                attached.push_back(i);
            }
        }
        // Replaced even when nothing is mounted: a running filter without instances stays in the
        // list and is shown with a count of 0.
        record.instances = std::move(attached);
        live.push_back(std::move(record));
    }
    return live;
}

// Declared apart from its definition because GCC does not take the attribute there; it lets the
// compiler check the arguments against the format.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    // Text beyond 511 characters is cut, along with the line end that closes the format.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void PrintFilters(const std::vector<hostdrv::FilterRecord>& filters, std::ostream& out) {
    out << "\nFilter Name                     Num Instances    Altitude    Frame\n"
           "------------------------------  -------------  ------------  -----\n";
    for (const hostdrv::FilterRecord& f : filters) {
        // The widths are minimums, so a longer name shifts its row instead of being cut. The count
        // ends at the 8th of its column's 13 characters; the seven blanks fill the other 5 and the
        // gap of 2.
        out << Line("%-30s  %8zu       %-12s  %5d\n", f.name.c_str(), f.instances.size(),
                    f.altitude.c_str(), f.frame);
    }
}

void PrintInstances(const std::vector<hostdrv::FilterRecord>& filters, std::ostream& out) {
    out << "\nFilter                Volume Name                              Altitude        "
           "Instance Name       Frame   VlStatus\n"
           "--------------------  -------------------------------------  ------------  "
           "----------------------  -----   --------\n";
    for (const hostdrv::FilterRecord& f : filters) {
        // A filter with no mounted instance gets no row here, though PrintFilters lists it. The
        // altitude is the instance's own, the frame is the filter's, and VlStatus stays blank.
        for (const hostdrv::FilterInstance& i : f.instances) {
            out << Line("%-20s  %-37s  %-12s  %-22s  %5d\n", f.name.c_str(), i.volume.c_str(),
                        i.altitude.c_str(), i.instanceName.c_str(), f.frame);
        }
    }
}

}  // namespace

int RunFltmc(const Args& args, Context& context) {
    // The size is tested before args[0] is read, so an empty list is accepted and prints the
    // filters.
    if (args.size() > 1 || (args.size() == 1 && args[0] != "filters" && args[0] != "instances")) {
        return UsageError(context, kUsage);
    }
    const std::vector<hostdrv::FilterRecord> filters = LiveFilters(context.root);
    if (!args.empty() && args[0] == "instances") {
        PrintInstances(filters, context.io.out);
    } else {
        PrintFilters(filters, context.io.out);
    }
    return 0;
}

}  // namespace kyt::kythost
