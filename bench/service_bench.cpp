// The service: a full fetch's records turned into log lines (the log alone, with the events,
// with events and JSON lines; and one line's append alone),
// and config.db of 64 tasks x 64 exceptions read, deciphered and turned into the rule-set
// image. All on a real host machine's files in a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/config/config_writer.h"
#include "common/config/stored_form.h"
#include "common/text.h"
#include "platform/debug_output.h"
#include "platform/event_log.h"
#include "platform/tests/temp_machine.h"
#include "service/config_load.h"
#include "service/log_line.h"
#include "service/log_records.h"

namespace {

using namespace kyt;

// Swallows both kinds of debug output, so BM_ConfigToImage times the load itself and not the
// writing of messages.
class NoDebugger : public os::DebugOutput {
  public:
    void WriteAnsi(std::string_view) override {}
    void WriteWide(std::u16string_view) override {}
};

class NoEvents : public os::EventLog {
  public:
    os::WinError Report(std::u16string_view, os::EventLevel, std::uint32_t,
                        const std::vector<os::EventField>&) override {
        return os::kErrorSuccess;
    }
};

const DeviceDriveMap kDrives = {{"\\Device\\HarddiskVolume2", "C:"},
                                {"\\Device\\HarddiskVolume3", "D:"}};

// 2,048 records of this process, as the driver queues them.
std::string FullReply() {
    // Fields are split by a bar, and the closing {#} is the only boundary between records, since
    // the loop appends them back to back.
    const std::string record = WideToAnsi(u"拦截") + "|" + std::to_string(getpid()) +
                               "|w3wp.exe|\\Device\\HarddiskVolume2\\Windows\\w3wp.exe|" +
                               WideToAnsi(u"写入") +
                               "|\\Device\\HarddiskVolume3\\wwwroot\\site\\index.html\\{#}";
    std::string reply;
    for (int i = 0; i < 2048; ++i) {
        reply += record;
    }
    return reply;
}

// Argument 0: the day's log alone (the events go nowhere); 1: with the events (the host
// machine's event log file and syslog(3)); 2: with the events and the JSON lines.
void BM_RecordsToLogLines(benchmark::State& state) {
    os::host::TempMachine machine;
    machine.Put("drives/C/KytSoft/Log/.keep", "");
    NoEvents noEvents;
    std::unique_ptr<os::ScopedArea<os::EventLog>> silenced;
    if (state.range(0) == 0) {
        silenced = std::make_unique<os::ScopedArea<os::EventLog>>(noEvents);
    }
    const std::string reply = FullReply();
    const std::string day = machine.drive('C') + "/KytSoft/Log/" + DateText();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove((day + ".log").c_str());
        std::remove((day + ".jsonl").c_str());
        std::remove((machine.root() + "/eventlog.log").c_str());
        state.ResumeTiming();
        WriteRecords(reply, kDrives, "C:\\KytSoft\\Log\\", state.range(0) == 2);
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_RecordsToLogLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One line alone: the day's file opened through the files area, appended to, closed.
void BM_AppendLogLine(benchmark::State& state) {
    os::host::TempMachine machine;
    machine.Put("drives/C/KytSoft/Log/.keep", "");
    const std::string line(90, 'x');
    // Nothing removes the file between turns, so it grows by a line each time.
    for (auto _ : state) {
        AppendLogLine("C:\\KytSoft\\Log\\", line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLogLine)->Unit(benchmark::kMicrosecond);

// 64 enabled tasks, each with 64 exceptions of about 110 bytes.
std::string LargeConfig() {
    std::vector<ConfigTask> tasks;
    for (int t = 0; t < 64; ++t) {
        ConfigTask task;
        task[TaskElement::Enabled] = "1";
        task[TaskElement::NoWrite] = "1";
        task[TaskElement::NoDelete] = "1";
        task[TaskElement::SubYesWrite] = "1";
        task[TaskElement::MainPath] = "C:\\wwwroot\\site" + std::to_string(t) + "\\";
        std::string sub;
        for (int e = 0; e < 64; ++e) {
            std::string piece =
                "C:\\wwwroot\\site" + std::to_string(t) + "\\upload\\" + std::to_string(e) + "\\";
            // The task and exception numbers come before the padding, so entries stay distinct:
            // the longest start, with 63 twice, is 28 characters, filled with u to 105. With its
            // bar an entry takes 106 bytes, and a task's 64 entries 6,784.
            piece.resize(105, 'u');
            sub += piece + "|";
        }
        task[TaskElement::SubPath] = sub;
        tasks.push_back(task);
    }
    return EncipherToText(BuildConfigDocument({InstallerSettings(), tasks}));
}

void BM_ConfigToImage(benchmark::State& state) {
    NoDebugger debugger;
    os::ScopedArea<os::DebugOutput> quiet(debugger);
    os::host::TempMachine machine;
    const std::string stored = LargeConfig();
    machine.Put("drives/C/KytSoft/config.db", stored);
    for (auto _ : state) {
        auto image = PrepareRuleSet(u"C:\\KytSoft\\config.db", kDrives);
        // The order matters: null is ruled out first, and rules[63] is read only once the count is
        // known to be 64. Checking the last rule's exceptions catches a load that stopped early,
        // which would otherwise look fast.
        if (image == nullptr || image->ruleCount != 64 || image->rules[63].exceptionCount != 64) {
            state.SkipWithError("image incomplete");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stored.size()));
}
BENCHMARK(BM_ConfigToImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
