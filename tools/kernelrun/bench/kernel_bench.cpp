// Instructions the shipped drivers execute under the emulated kernel, for both
// widths: one pre-create decision (FILE_OPEN) with a typical rule set, with the
// largest one (64 rules of 64 distinct 128-byte exception texts) and for a path
// no rule covers; a rule-set rebuild (the first operation after command 0); the
// driver's pool kept after the rebuild and at its peak. The counts do not
// depend on the machine's load; the times do and are shown only beside them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/wire.h"
#include "platform/host/text/text_codec.h"
#include "tools/kernelrun/emulated_driver.h"

namespace {

using namespace kyt::kernelrun;
namespace wire = kyt::wire;

constexpr uint32_t kFileOpen = 1u << 24;  // disposition FILE_OPEN, no options

struct Table {
    std::vector<std::pair<std::string, std::vector<std::string>>> rules;
};

Table Typical() {
    Table t;
    for (int i = 0; i < 10; ++i) {
        t.rules.push_back({"\\Device\\HarddiskVolume2\\sites\\site" + std::to_string(i) + "\\",
                           {"\\upload\\", ".log", "\\cache\\", ".tmp", "\\temp\\"}});
    }
    return t;
}

// Texts that share little but their first byte.
Table Largest() {
    Table t;
    uint32_t seed = 12345;
    for (int i = 0; i < 64; ++i) {
        std::vector<std::string> texts;
        for (int j = 0; j < 64; ++j) {
            std::string text = "\\";
            while (text.size() < 128) {
                seed = seed * 1103515245u + 12345u;
                text += static_cast<char>('a' + (seed >> 16) % 26);
            }
            texts.push_back(text);
        }
        t.rules.push_back(
            {"\\Device\\HarddiskVolume2\\sites\\site" + std::to_string(i) + "\\", texts});
    }
    return t;
}

std::vector<uint8_t> RuleSetMessage(const Table& table) {
    std::vector<uint8_t> bytes(wire::kHeaderBytes + sizeof(wire::RuleSetImage), 0);
    const wire::ControlMessageHeader header{wire::CMD_LOAD_RULE_SET,
                                            static_cast<int32_t>(wire::kHeaderBytes),
                                            static_cast<int32_t>(sizeof(wire::RuleSetImage))};
    std::memcpy(bytes.data(), &header, sizeof header);
    auto* image = reinterpret_cast<wire::RuleSetImage*>(bytes.data() + wire::kHeaderBytes);
    image->protectionEnabled = 1;
    image->ruleCount = static_cast<int32_t>(table.rules.size());
    for (size_t i = 0; i < table.rules.size(); ++i) {
        wire::RuleEntry& e = image->rules[i];
        e.denyModify = e.denyDelete = e.denyRename = e.denyCreate = 1;
        e.allowModify = 1;
        const std::string& path = table.rules[i].first;
        e.pathLength = static_cast<int32_t>(path.size());
        std::memcpy(e.path, path.data(), path.size());
        e.exceptionCount = static_cast<int32_t>(table.rules[i].second.size());
        for (size_t j = 0; j < table.rules[i].second.size(); ++j) {
            const std::string& text = table.rules[i].second[j];
            e.exceptions[j].length = static_cast<int32_t>(text.size());
            std::memcpy(e.exceptions[j].text, text.data(), text.size());
        }
    }
    return bytes;
}

struct Loaded {
    std::unique_ptr<EmulatedDriver> driver;
    uint64_t rebuild = 0;  // instructions of the operation that applied the set
};

Loaded Load(Width width, const Table& table, benchmark::State& state) {
    Loaded l;
    std::string error;
    l.driver = EmulatedDriver::Open(width == Width::k64 ? KYT_ENGINE_SYS_X64 : KYT_ENGINE_SYS_I686,
                                    MachineOptions{}, &error);
    if (!l.driver || l.driver->Start() != 0 || l.driver->Connect() != 0) {
        state.SkipWithError(l.driver ? l.driver->haltReason().c_str() : error.c_str());
        return Loaded{};
    }
    l.driver->DefineProcess(700, "w3wp.exe", u"\\Device\\HarddiskVolume1\\inetsrv\\w3wp.exe");
    uint32_t returned = 0;
    std::vector<uint8_t> reply;
    l.driver->Send(ClientBuffer::Data(RuleSetMessage(table)), ClientBuffer::None(), &returned,
                   &reply);
    l.driver->machine().kernel.pool.peak = l.driver->machine().kernel.pool.bytes;
    Request apply;
    apply.major = kMjRead;
    apply.processId = 700;
    apply.path = u"\\Device\\HarddiskVolume3\\apply.txt";
    RequestResult result;
    l.driver->Request(apply, &result);
    l.rebuild = result.instructions;
    return l;
}

void Decision(benchmark::State& state, Width width, const Table& table, const std::string& path) {
    Loaded l = Load(width, table, state);
    if (!l.driver)
        return;
    Request open;
    open.major = kMjCreate;
    open.createOptions = kFileOpen;
    open.processId = 700;
    open.path = kyt::host::AnsiToUtf16(path);
    RequestResult result;
    uint64_t instructions = 0;
    for (auto _ : state) {
        if (!l.driver->Request(open, &result)) {
            state.SkipWithError(l.driver->haltReason().c_str());
            return;
        }
        instructions = result.instructions;
    }
    const PoolStats& pool = l.driver->machine().kernel.pool;
    state.counters["instructions"] = static_cast<double>(instructions);
    state.counters["rebuild_instructions"] = static_cast<double>(l.rebuild);
    state.counters["pool_kept_bytes"] = static_cast<double>(pool.bytes);
    state.counters["pool_peak_bytes"] = static_cast<double>(pool.peak);
}

const std::string kCovered =
    "\\Device\\HarddiskVolume2\\sites\\site7\\wwwroot\\static\\css\\theme-blue.css";
const std::string kUncovered = "\\Device\\HarddiskVolume3\\Windows\\System32\\kernel32.dll";

void BM_Typical(benchmark::State& s, Width w) {
    Decision(s, w, Typical(), kCovered);
}
void BM_Largest(benchmark::State& s, Width w) {
    Decision(s, w, Largest(), kCovered);
}
void BM_Uncovered(benchmark::State& s, Width w) {
    Decision(s, w, Typical(), kUncovered);
}

BENCHMARK_CAPTURE(BM_Typical, i686, Width::k32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Typical, x86_64, Width::k64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Largest, i686, Width::k32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Largest, x86_64, Width::k64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Uncovered, i686, Width::k32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Uncovered, x86_64, Width::k64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
