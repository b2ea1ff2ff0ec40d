// Instructions the shipped drivers execute under the emulated kernel, for both
// widths: one pre-create decision (FILE_OPEN) with a typical rule set, with the
// largest one (64 rules of 64 distinct 128-byte exception texts) and for a path
// no rule covers; a rule-set rebuild (the first operation after command 0); the
// driver's pool kept after the rebuild and at its peak. The counts do not
// depend on the machine's load; the times do and are shown only beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/wire.h"
#include "platform/host/text/text_codec.h"
#include "tools/kernelrun/emulated_driver.h"
#include "tools/kernelrun/pe/symbols.h"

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
    std::string error;
};

Loaded Load(Width width, const Table& table, const MachineOptions& options = {}) {
    Loaded l;
    l.driver = EmulatedDriver::Open(width == Width::k64 ? KYT_ENGINE_SYS_X64 : KYT_ENGINE_SYS_I686,
                                    options, &l.error);
    if (!l.driver || l.driver->Start() != 0 || l.driver->Connect() != 0) {
        if (l.driver)
            l.error = l.driver->haltReason();
        l.driver.reset();
        return l;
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

Request OpenRequest(const std::string& path) {
    Request open;
    open.major = kMjCreate;
    open.createOptions = kFileOpen;
    open.processId = 700;
    open.path = kyt::host::AnsiToUtf16(path);
    return open;
}

void Decision(benchmark::State& state, Width width, const Table& table, const std::string& path) {
    Loaded l = Load(width, table);
    if (!l.driver) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    const Request open = OpenRequest(path);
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

// The function an address lies in: its nearest symbol without the offset.
std::string FunctionAt(const PeFile& pe, uint32_t rva) {
    std::string name = NearestName(pe, rva);
    const size_t plus = name.rfind("+0x");
    return plus == std::string::npos ? name : name.substr(0, plus);
}

void PrintByFunction(const PeFile& pe, const std::vector<uint64_t>& counts) {
    std::map<std::string, uint64_t> byFunction;
    for (size_t rva = 0; rva < counts.size(); ++rva) {
        if (counts[rva] != 0)
            byFunction[FunctionAt(pe, static_cast<uint32_t>(rva))] += counts[rva];
    }
    std::vector<std::pair<uint64_t, std::string>> rows;
    for (const auto& [name, n] : byFunction)
        rows.emplace_back(n, name);
    std::sort(rows.rbegin(), rows.rend());
    for (const auto& [n, name] : rows)
        std::printf("  %7llu  %s\n", static_cast<unsigned long long>(n), name.c_str());
}

// One line per instruction address (rva) that ran, to read beside a disassembly.
void PrintByAddress(const PeFile& pe, const std::vector<uint64_t>& counts) {
    for (size_t rva = 0; rva < counts.size(); ++rva) {
        if (counts[rva] != 0)
            std::printf("  %6zx %5llu  %s\n", rva, static_cast<unsigned long long>(counts[rva]),
                        NearestName(pe, static_cast<uint32_t>(rva)).c_str());
    }
}

// One decision (after a first one that warms the name and process caches) with
// its instructions by function or by address, and the imports it called in order.
bool PrintProfile(const std::string& title, Width width, const Table& table,
                  const std::string& path, bool byAddress) {
    std::vector<uint64_t> counts;
    MachineOptions options;
    options.instructionProfile = &counts;
    Loaded l = Load(width, table, options);
    const Request open = OpenRequest(path);
    RequestResult result;
    if (l.driver && l.driver->Request(open, &result)) {
        std::fill(counts.begin(), counts.end(), 0);
        l.driver->machine().callLog.clear();
        l.driver->machine().logCalls = true;
        l.driver->Request(open, &result);
    }
    if (!l.driver || l.driver->halted()) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(),
                     l.driver ? l.driver->haltReason().c_str() : l.error.c_str());
        return false;
    }
    const Machine& m = l.driver->machine();
    std::printf("%s: %llu instructions\n", title.c_str(),
                static_cast<unsigned long long>(result.instructions));
    if (byAddress)
        PrintByAddress(m.pe(), counts);
    else
        PrintByFunction(m.pe(), counts);
    std::printf("  imports:");
    for (const std::string& name : m.callLog)
        std::printf(" %s", name.c_str());
    std::printf("\n\n");
    return true;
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

int Profiles(bool byAddress) {
    bool ok = true;
    for (Width w : {Width::k32, Width::k64}) {
        const std::string width = w == Width::k32 ? "i686" : "x86_64";
        ok = PrintProfile("typical/" + width, w, Typical(), kCovered, byAddress) && ok;
        ok = PrintProfile("largest/" + width, w, Largest(), kCovered, byAddress) && ok;
        ok = PrintProfile("uncovered/" + width, w, Typical(), kUncovered, byAddress) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace

// --profile: instead of the benchmarks, each case's instructions by function;
// --profile-addresses: by instruction address.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--profile") == 0)
        return Profiles(false);
    if (argc == 2 && std::strcmp(argv[1], "--profile-addresses") == 0)
        return Profiles(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
