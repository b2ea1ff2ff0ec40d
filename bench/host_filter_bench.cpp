// The host filter's cost on small files, every loop side by side in one run: a native
// folder (Native), the filter with protection off (Off), with 64 rules of 64 exceptions
// none of which matches the path (Rules), and with a matching rule whose exception allows
// the operation (Allowed). Needs root and /dev/fuse; the driver runs in this process.
// Every loop runs twice: on all CPUs, and with every thread of the process (the FUSE
// workers included) on one CPU ($KYT_BENCH_CPU, else the last allowed one), where a
// round trip costs no cross-CPU wake-up and the filter's own cost shows. A summary of the
// ratios (filter/native, rules/off) follows the table.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/wire.h"
#include "driver/host/host_driver.h"
#include "platform/host/machine/machine.h"

namespace {

namespace fs = std::filesystem;
using kyt::hostdrv::HostDriver;

// The values serve as benchmark arguments and as indexes into kModeNames and LoopTimes::ns, so the
// order must stay the same in all of them; loops and range checks rely on kNative being first and
// kAllowed last.
enum Mode { kNative, kOff, kRules, kAllowed };
const char* const kModeNames[] = {"Native", "Off", "Rules", "Allowed"};
constexpr int kFiles = 64;

// The header carries the payload size as a 32-bit number, and the payload follows at kHeaderBytes.
// Both are copied, so the caller may free its image afterwards.
std::vector<std::uint8_t> Message(std::int32_t command, const void* payload, std::size_t n) {
    std::vector<std::uint8_t> m(kyt::wire::kHeaderBytes + n);
    kyt::wire::ControlMessageHeader h{command, 12, static_cast<std::int32_t>(n)};
    std::memcpy(m.data(), &h, sizeof h);
    std::memcpy(m.data() + kyt::wire::kHeaderBytes, payload, n);
    return m;
}

// Copies the bytes without a terminator, so the length alone marks the end. The field must be
// large enough for the text.
void SetText(std::int32_t& length, std::uint8_t* field, const std::string& text) {
    length = static_cast<std::int32_t>(text.size());
    std::memcpy(field, text.data(), text.size());
}

std::vector<std::uint8_t> RuleSet(Mode mode) {
    // On the heap because of its size: 64 rules of 64 exceptions at 128 bytes each are already
    // 524,288 bytes of text.
    auto image = std::make_unique<kyt::wire::RuleSetImage>();
    std::memset(image.get(), 0, sizeof *image);
    image->protectionEnabled = mode == kOff ? 0 : 1;
    image->recordingEnabled = 1;
    // All 64 paths are on the volume of the benchmark folder but under \sites\, while the files
    // are under \bench\, so no rule applies and the cost is that of finding this out.
    if (mode == kRules) {
        image->ruleCount = 64;
        for (int i = 0; i < 64; ++i) {
            kyt::wire::RuleEntry& e = image->rules[i];
            e.denyModify = e.denyDelete = e.denyCreate = e.denyRename = e.denyExecute = 1;
            e.allowRead = e.allowModify = 1;
            SetText(e.pathLength, e.path,
                    "\\Device\\HarddiskVolume3\\sites\\site" + std::to_string(i) + "\\");
            e.exceptionCount = 64;
            for (int j = 0; j < 64; ++j) {
                SetText(e.exceptions[j].length, e.exceptions[j].text,
                        "\\upload" + std::to_string(i) + "_" + std::to_string(j) + "\\");
            }
        }
    } else if (mode == kAllowed) {
        image->ruleCount = 1;
        kyt::wire::RuleEntry& e = image->rules[0];
        e.denyModify = e.denyDelete = e.denyCreate = e.denyRename = e.denyExecute = 1;
        e.allowRead = e.allowModify = e.allowDelete = e.allowCreate = e.allowRename = 1;
        e.allowExecute = 1;
        SetText(e.pathLength, e.path, "\\Device\\HarddiskVolume3\\");
        e.exceptionCount = 1;
        SetText(e.exceptions[0].length, e.exceptions[0].text, "\\bench\\");
    }
    // The full image is sent whatever the number of rules, so each mode delivers a message of the
    // same size.
    return Message(kyt::wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image);
}

// One machine with the driver loaded for the whole run, and a native folder beside it.
class Bench {
  public:
    // Each early return leaves loaded_ false, which Folder turns into a skipped benchmark instead
    // of a failed run.
    Bench() {
        char pattern[] = "/tmp/kyt-filter-bench-XXXXXX";
        // mkdtemp writes the chosen name into the array, which is why it can't be a string
        // constant.
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        root_ = pattern;
        fs::create_directories(root_ + "/native");
        // The driver is given this root, so the machine has to exist in it before Load.
        if (kyt::os::host::CreateMachine(root_, {}) != 0) {
            return;
        }
        kyt::hostdrv::LoadOptions options;
        options.root = root_;
        options.serviceName = "KytGuardBench";
        options.createPort = false;
        // Applies to the whole process: new files get exactly the mode passed to open, in the
        // native folder and behind the filter alike.
        umask(0);
        loaded_ = driver_.Load(options) == 0;
        if (loaded_) {
            fs::create_directories(root_ + "/drives/D/bench");
        }
    }
    ~Bench() {
        // The order matters: stop the driver, detach what is still mounted, and only then delete
        // the tree, so that the deletion does not run through the filter. MNT_DETACH works on a
        // busy mount too.
        driver_.Unload();
        umount2((root_ + "/drives/C").c_str(), MNT_DETACH);
        umount2((root_ + "/drives/D").c_str(), MNT_DETACH);
        std::error_code ignored;
        // The form with an error code does not throw, as a destructor must not.
        fs::remove_all(root_, ignored);
    }

    bool Loaded() const { return loaded_; }

    // The folder of the mode, with the mode's rule set in force.
    std::string Use(Mode mode) {
        // The native folder lies outside the drives, so a rule set left from an earlier mode does
        // not touch it.
        if (mode == kNative) {
            return root_ + "/native";
        }
        std::vector<std::uint8_t> m = RuleSet(mode);
        std::uint32_t returned = 0;
        // The new rule set replaces the previous one for the whole machine, so a benchmark calls
        // this before its timed loop, and two modes can't be measured at the same time.
        driver_.Deliver(m.data(), static_cast<std::uint32_t>(m.size()), nullptr, 0, &returned);
        return root_ + "/drives/D/bench";
    }

  private:
    std::string root_;
    HostDriver driver_;
    bool loaded_ = false;
};

// Built at the first call and destroyed after main returns, so all benchmarks share one loaded
// driver and the mounts are taken down at exit.
Bench& TheBench() {
    static Bench bench;
    return bench;
}

// Moves every thread of this process (new FUSE workers inherit it from their creator).
void PlaceAllThreads(const cpu_set_t& set) {
    // The folder holds one entry for each thread, named by its id. sched_setaffinity changes a
    // single thread, so the FUSE workers have to be moved one by one.
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    while (dirent* e = readdir(tasks)) {
        // Leaves out "." and "..". A thread that has ended since it was listed just makes the call
        // fail, which does no harm.
        if (e->d_name[0] != '.') {
            sched_setaffinity(static_cast<pid_t>(std::atoi(e->d_name)), sizeof set, &set);
        }
    }
    closedir(tasks);
}

std::size_t PinnedCpu(const cpu_set_t& allowed) {
    if (const char* chosen = std::getenv("KYT_BENCH_CPU")) {
        return static_cast<std::size_t>(std::strtoul(chosen, nullptr, 10));
    }
    // Searches from the highest CPU down. The index is unsigned, so the loop stops at 1 and CPU 0
    // is the answer when nothing above it is allowed.
    for (std::size_t cpu = CPU_SETSIZE - 1; cpu > 0; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            return cpu;
        }
    }
    return 0;
}

// The whole process on one CPU for the length of a benchmark, when asked.
class Placement {
  public:
    explicit Placement(bool pinned) : pinned_(pinned) {
        // Reads the mask before it is narrowed; the destructor gives this same mask back to every
        // thread, including workers started while pinned.
        sched_getaffinity(0, sizeof allowed_, &allowed_);
        if (pinned_) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(PinnedCpu(allowed_), &one);
            PlaceAllThreads(one);
        }
    }
    ~Placement() {
        if (pinned_) {
            PlaceAllThreads(allowed_);
        }
    }
    // A copy would restore the threads a second time, perhaps in the middle of a later pinned run.
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

  private:
    bool pinned_;
    cpu_set_t allowed_;
};

// Returns an empty text after marking the run as skipped; the caller must then return without
// entering its loop.
std::string Folder(benchmark::State& state) {
    Mode mode = static_cast<Mode>(state.range(0));
    state.SetLabel(std::string(kModeNames[mode]) + (state.range(1) != 0 ? " pinned" : ""));
    if (!TheBench().Loaded()) {
        state.SkipWithError("the filter could not be loaded (root and /dev/fuse needed)");
        return {};
    }
    // The framework calls a benchmark several times with growing iteration counts. The mode and
    // the low 16 bits of the state's address name the folder, and each benchmark removes it at its
    // end.
    std::string folder = TheBench().Use(mode) + "/" + std::to_string(state.range(0)) + "-" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(&state) & 0xFFFF);
    fs::create_directories(folder);
    return folder;
}

void BM_StatOpenReadClose(benchmark::State& state) {
    // Declared first and so destroyed last: the pinning covers the set-up and the clean-up, and
    // ends on the early return too.
    Placement placement(state.range(1) != 0);
    std::string folder = Folder(state);
    if (folder.empty()) {
        return;
    }
    std::vector<std::string> names;
    std::string content(1024, 'x');
    // The files are written before the timed loop and under the mode's own rules, so that mode
    // must let them be created.
    for (int i = 0; i < kFiles; ++i) {
        names.push_back(folder + "/page" + std::to_string(i) + ".html");
        int fd = open(names.back().c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, content.data(), content.size()));
        close(fd);
    }
    char buffer[4096];
    std::size_t i = 0;
    for (auto _ : state) {
        // Goes round the 64 files, so no file is opened twice in a row: iteration 64 is back at
        // page0.
        const std::string& name = names[i++ % names.size()];
        struct stat st;
        benchmark::DoNotOptimize(stat(name.c_str(), &st));
        int fd = open(name.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(read(fd, buffer, sizeof buffer));
        close(fd);
    }
    fs::remove_all(folder);
}

void BM_CreateWriteClose(benchmark::State& state) {
    Placement placement(state.range(1) != 0);
    std::string folder = Folder(state);
    if (folder.empty()) {
        return;
    }
    std::string content(1024, 'y');
    long i = 0;
    for (auto _ : state) {
        // A new name each time, because O_EXCL makes open fail on an existing file. The folder
        // therefore grows with the iteration count.
        std::string name = folder + "/new" + std::to_string(i++);
        int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        benchmark::DoNotOptimize(write(fd, content.data(), content.size()));
        close(fd);
    }
    fs::remove_all(folder);
}

void BM_Rename(benchmark::State& state) {
    Placement placement(state.range(1) != 0);
    std::string folder = Folder(state);
    if (folder.empty()) {
        return;
    }
    const std::string a = folder + "/a.html";
    const std::string b = folder + "/b.html";
    close(open(a.c_str(), O_CREAT | O_WRONLY, 0644));
    bool atA = true;
    for (auto _ : state) {
        // Renames the one file to and fro, so each iteration is a single rename and needs no new
        // file.
        benchmark::DoNotOptimize(rename(atA ? a.c_str() : b.c_str(), atA ? b.c_str() : a.c_str()));
        atA = !atA;
    }
    fs::remove_all(folder);
}

void BM_Unlink(benchmark::State& state) {
    Placement placement(state.range(1) != 0);
    std::string folder = Folder(state);
    if (folder.empty()) {
        return;
    }
    constexpr long kBatch = 512;
    long made = 0;
    long next = 0;
    for (auto _ : state) {
        // True at the start and whenever all made files are gone: iterations 0, 512, 1024 and so
        // on each make 512 more. The clock stands still meanwhile, and the cost of stopping it is
        // spread over the batch.
        if (next == made) {
            state.PauseTiming();
            for (long k = 0; k < kBatch; ++k) {
                close(open((folder + "/old" + std::to_string(made++)).c_str(), O_CREAT | O_WRONLY,
                           0644));
            }
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(unlink((folder + "/old" + std::to_string(next++)).c_str()));
    }
    fs::remove_all(folder);
}

// Arguments: the mode, then 1 when pinned to one CPU.
void Modes(benchmark::internal::Benchmark* b) {
    // Gives eight runs for each loop, first the four modes on all CPUs, then the four pinned.
    // SummaryReporter reads the two numbers back from the run's name in this order.
    for (int pinned = 0; pinned <= 1; ++pinned) {
        for (int mode = kNative; mode <= kAllowed; ++mode) {
            b->Args({mode, pinned});
        }
    }
    // Real time, because much of the filter's work is done in the FUSE worker threads, which the
    // benchmark thread's CPU time leaves out.
    b->UseRealTime()->MinTime(0.25);
}

BENCHMARK(BM_StatOpenReadClose)->Apply(Modes);
BENCHMARK(BM_CreateWriteClose)->Apply(Modes);
BENCHMARK(BM_Rename)->Apply(Modes);
BENCHMARK(BM_Unlink)->Apply(Modes);

// Real time per loop of every run, by loop and placement, for the summary.
struct LoopTimes {
    // Indexed by Mode; 0 means that the run was skipped or not selected.
    double ns[4] = {0, 0, 0, 0};
};
using TimesByLoop = std::map<std::pair<std::string, int>, LoopTimes>;

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that redirected output holds no control codes.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            int mode = 0;
            int pinned = 0;
            // Skips failed runs and aggregates such as means, whose values are not single
            // measurements. Arguments "3/1" give mode 3, pinned; the range check protects the
            // index into ns.
            if (run.error_occurred || run.run_type != Run::RT_Iteration ||
                std::sscanf(run.run_name.args.c_str(), "%d/%d", &mode, &pinned) != 2 ||
                mode < kNative || mode > kAllowed) {
                continue;
            }
            // Time for one iteration in the run's own unit. The loops keep the default,
            // nanoseconds, and PrintSummary divides by 1000 on that basis, so setting another unit
            // would falsify the table. Of repeated runs the last one stays.
            times_[{run.run_name.function_name, pinned}].ns[mode] = run.GetAdjustedRealTime();
        }
    }
    const TimesByLoop& Times() const { return times_; }

  private:
    TimesByLoop times_;
};

// A baseline that did not run is 0, and the ratio is then printed as 0 instead of infinity.
double Ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

void PrintSummary(const TimesByLoop& times) {
    std::printf("\n%-22s %-8s %9s %9s %9s %9s | %8s %8s %8s | %8s %8s\n", "loop (us)", "cpus",
                "native", "off", "rules", "allowed", "off/nat", "rule/nat", "allw/nat", "rule/off",
                "allw/off");
    // The map sorts by loop name and then by placement, so "all" stands directly above "pinned"
    // for each loop.
    for (const auto& [key, t] : times) {
        std::printf("%-22s %-8s %9.1f %9.1f %9.1f %9.1f | %7.2fx %7.2fx %7.2fx | %7.2fx %7.2fx\n",
                    key.first.c_str(), key.second != 0 ? "pinned" : "all", t.ns[kNative] / 1000,
                    t.ns[kOff] / 1000, t.ns[kRules] / 1000, t.ns[kAllowed] / 1000,
                    Ratio(t.ns[kOff], t.ns[kNative]), Ratio(t.ns[kRules], t.ns[kNative]),
                    Ratio(t.ns[kAllowed], t.ns[kNative]), Ratio(t.ns[kRules], t.ns[kOff]),
                    Ratio(t.ns[kAllowed], t.ns[kOff]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Takes its own options out of argv; whatever is left is unknown and ends the program before
    // anything is mounted.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only after all runs, since the ratios need every mode of a loop.
    PrintSummary(reporter.Times());
    benchmark::Shutdown();
    return 0;
}
