// What a status query costs: the installer, the uninstaller and kythost poll it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/machine/machine.h"
#include "platform/host/scm/manager.h"
#include "platform/host/scm/service_record.h"

namespace kyt::hostscm {
namespace {

// Scratch machine for one benchmark: a temporary root with one service whose record is written by
// hand as running, without starting a program. The record names the benchmark's own process, which
// is alive for the whole run, so the process check has a live process to look at.
class Machine {
  public:
    Machine() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/kyt-scm-bench-XXXXXX";
        root_ = mkdtemp(pattern) != nullptr ? pattern : "";
        os::host::CreateMachine(root_, {});
        OpenManager(root_, u"", kManagerAllAccess, true, manager_);
        ServiceParams params;
        params.name = u"KytGdSvc";
        params.imagePath = u"\"C:\\KytSoft\\KytGdSvc.exe\"";
        CreateService(manager_, params, kServiceAllAccess, service_);
        ServiceRecord record;
        record.generation = 1;
        record.status = ServiceStatus{kWin32OwnProcess, kRunning, 5, 0, 0, 0, 0};
        record.process = IdentifyProcess(static_cast<std::uint32_t>(getpid()));
        record.connected = true;
        WriteRecord(root_, u"KytGdSvc", record);
    }
    ~Machine() {
        std::error_code ignored;
        // A failed removal goes into the error code instead of being thrown out of the destructor.
        std::filesystem::remove_all(root_, ignored);
    }
    const ServiceHandle& service() const { return service_; }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
    ManagerHandle manager_;
    ServiceHandle service_;
};

void BM_QueryServiceStatus(benchmark::State& state) {
    // Built before the loop, so the set-up is not part of the measured time.
    Machine machine;
    ServiceStatus status;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QueryServiceStatus(machine.service(), status));
    }
}
BENCHMARK(BM_QueryServiceStatus);

void BM_ReadRecordAndCheckProcess(benchmark::State& state) {
    Machine machine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EffectiveStatus(ReadRecord(machine.root(), u"KytGdSvc")));
    }
}
BENCHMARK(BM_ReadRecordAndCheckProcess);

}  // namespace
}  // namespace kyt::hostscm

BENCHMARK_MAIN();
