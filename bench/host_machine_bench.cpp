// The uninstaller's batch spins on its program file while the uninstaller still runs:
// the cost of one turn of that loop in the runner, and of the checks a real delete makes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "platform/host/batch/batch_runner.h"
#include "platform/host/process/image_in_use.h"
#include "platform/host/process/snapshot.h"

namespace {

const char kScript[] =
    "@echo off\r\n:start\r\n\tif not exist \"C:\\Kyt\\Uninstall.exe\" goto done\r\n"
    "\tdel /f /q \"C:\\Kyt\\Uninstall.exe\"\r\ngoto start\r\n:done\r\n\tdel /f /q %0";

// One iteration = one turn of the loop (four lines): exists, a refused delete, goto.
void BM_UninstallLoopTurn(benchmark::State& state) {
    kyt::host::BatchInvocation invocation{u"C:\\Kyt\\Uninstall.BAT", u"C:\\", {}};
    kyt::host::BatchProgram program = kyt::host::ParseBatch(kScript, invocation);
    long lines = 0;
    long budget = 0;
    kyt::host::BatchHost host;
    host.resolve = [](const std::u16string&) { return std::optional<std::string>("/x"); };
    host.exists = [](const std::string&) { return true; };
    host.remove = [](const std::string&, bool) -> uint32_t { return 5; };
    host.output = [](std::u16string_view text) { benchmark::DoNotOptimize(text.data()); };
    host.cancelled = [&] { return ++lines > budget; };
    for (auto _ : state) {
        lines = 0;
        budget = 4 * 1000 + 2;
        kyt::host::RunBatchProgram(program, invocation, host);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_UninstallLoopTurn);

void BM_IsImageInUse(benchmark::State& state) {
    std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    char path[4096] = {};
    ssize_t got = readlink(self.c_str(), path, sizeof path - 1);
    std::string image = got > 0 ? std::string(path, static_cast<size_t>(got)) : self;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kyt::host::IsImageInUse("/nonexistent-root", image));
    }
}
BENCHMARK(BM_IsImageInUse);

void BM_ProcessSnapshot(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(kyt::host::TakeProcessSnapshot("/nonexistent-root").size());
    }
}
BENCHMARK(BM_ProcessSnapshot);

}  // namespace

BENCHMARK_MAIN();
