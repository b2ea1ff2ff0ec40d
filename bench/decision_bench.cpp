// The decision of one filtered file operation through PreOperation, once the
// request facts are known: (a) a typical table, (b) a worst-case table whose
// every comparison runs long before it fails, (c) the largest table, 64 rules
// of 64 distinct 128-byte exception texts. Each is measured with the
// precomputed matcher and with the straightforward table scan, and the matcher
// also with exact exception texts (the host driver's choice); the matcher's
// memory (kept, and the most in use while it is built) is reported too. The
// matcher's runs are repeated with every rule in audit mode (the write passes,
// audited), which must cost no more than enforcing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/core.h"
#include "driver/core/matcher.h"
#include "driver/core/tests/fake_services.h"

namespace {

using namespace kyt::core;
namespace wire = kyt::wire;

struct Table {
    struct Rule {
        std::string path;
        std::vector<std::string> exceptions;
    };
    std::vector<Rule> rules;
};

std::vector<uint8_t> Image(const Table& table, bool audit) {
    std::vector<uint8_t> bytes(wire::kRuleSetImageBytes, 0);
    auto* image = reinterpret_cast<wire::RuleSetImage*>(bytes.data());
    image->protectionEnabled = 1;  // recording stays off: the decision alone is measured
    image->ruleCount = static_cast<int32_t>(table.rules.size());
    for (size_t i = 0; i < table.rules.size(); ++i) {
        wire::RuleEntry& e = image->rules[i];
        e.denyModify = e.denyDelete = e.denyRename = e.denyCreate = 1;
        e.allowModify = 1;
        e.audit = audit ? 1 : 0;
        e.pathLength = static_cast<int32_t>(table.rules[i].path.size());
        std::memcpy(e.path, table.rules[i].path.data(), table.rules[i].path.size());
        e.exceptionCount = static_cast<int32_t>(table.rules[i].exceptions.size());
        for (size_t j = 0; j < table.rules[i].exceptions.size(); ++j) {
            const std::string& text = table.rules[i].exceptions[j];
            e.exceptions[j].length = static_cast<int32_t>(text.size());
            std::memcpy(e.exceptions[j].text, text.data(), text.size());
        }
    }
    return bytes;
}

Table Typical() {
    Table t;
    const char* const texts[] = {"\\upload\\", ".log", "\\cache\\", ".tmp", "\\temp\\"};
    for (int i = 0; i < 10; ++i) {
        Table::Rule r{"\\Device\\HarddiskVolume2\\sites\\site" + std::to_string(i) + "\\", {}};
        for (const char* text : texts)
            r.exceptions.emplace_back(text);
        t.rules.push_back(r);
    }
    return t;
}

// 64 prefix rules of one repeated letter, all matching; 64 exceptions each of
// that letter ending in two other bytes, none matching.
Table Worst() {
    Table t;
    for (int i = 0; i < 64; ++i) {
        Table::Rule r{std::string(static_cast<size_t>(958 + i), 'a'), {}};
        for (int j = 0; j < 64; ++j) {
            std::string text(126, 'a');
            text += static_cast<char>(0x80 + i);
            text += static_cast<char>(0x80 + j);
            r.exceptions.push_back(text);
        }
        t.rules.push_back(r);
    }
    return t;
}

// Texts that share little but their first byte: the most memory per text byte.
Table Largest() {
    Table t;
    uint32_t seed = 12345;
    for (int i = 0; i < 64; ++i) {
        Table::Rule r{"\\Device\\HarddiskVolume2\\sites\\site" + std::to_string(i) + "\\", {}};
        for (int j = 0; j < 64; ++j) {
            std::string text = "\\";
            while (text.size() < 128) {
                seed = seed * 1103515245u + 12345u;
                text += static_cast<char>('a' + (seed >> 16) % 26);
            }
            r.exceptions.push_back(text);
        }
        t.rules.push_back(r);
    }
    return t;
}

const std::string kTypicalName = [] {
    std::string name = "\\Device\\HarddiskVolume2\\sites\\site7\\wwwroot\\static\\css\\theme-";
    name.resize(79, 'x');  // 80 bytes with the trailing "\"
    return name;
}();
const std::string kWorstName(1022, 'a');  // 1023 bytes with the trailing "\"
// Deep under one site of the largest table, its folders like its texts' heads.
const std::string kLongName = [] {
    std::string name = "\\Device\\HarddiskVolume2\\sites\\site7";
    while (name.size() < 1010)
        name += "\\" + std::string(1, static_cast<char>('a' + name.size() % 26)) + "older";
    name.resize(1022, 'x');
    return name;
}();

void Run(benchmark::State& bench, const Table& table, const std::string& name, bool plain,
         TextCase exceptionCase = TextCase::kFoldAscii, bool audit = false) {
    kyt::core::test::FakeServices fake;
    fake.poisonAllocations = false;
    DriverState state{};
    if (!InitDriverState(&state, &fake, CoreOptions{exceptionCase})) {
        bench.SkipWithError("init failed");
        return;
    }
    std::vector<uint8_t> image = Image(table, audit);
    StoreRuleSet(state, image.data(), static_cast<int32_t>(image.size()));
    ApplyPendingRuleSet(state);
    // The matcher again, measured alone.
    size_t before = fake.LiveBytes(PoolType::kPaged) + fake.LiveBytes(PoolType::kNonPaged);
    FreeMatcher(fake, state.matcher);
    size_t withoutMatcher = fake.LiveBytes(PoolType::kPaged) + fake.LiveBytes(PoolType::kNonPaged);
    fake.ResetPeak();
    state.matcher = BuildMatcher(fake, state.ruleTable, state.exceptionCase);
    bench.counters["matcher_kept_bytes"] = static_cast<double>(before - withoutMatcher);
    bench.counters["matcher_peak_bytes"] = static_cast<double>(
        fake.PeakBytes(PoolType::kPaged) + fake.PeakBytes(PoolType::kNonPaged) - withoutMatcher);
    if (plain) {
        FreeMatcher(fake, state.matcher);
        state.matcher = nullptr;
    }
    RequestFacts f{};
    f.majorFunction = IRP_MJ_WRITE;
    f.name = name.data();
    f.nameLength = static_cast<int32_t>(name.size());
    f.fileObjectValid = true;
    f.processId = fake.currentPid;
    int refused = 0;
    for (auto _ : bench) {
        refused += PreOperation(state, f) == kPreOpComplete ? 1 : 0;
        benchmark::ClobberMemory();
    }
    if (refused != (audit ? 0 : static_cast<int>(bench.iterations())))
        bench.SkipWithError(audit ? "refused in audit mode" : "not refused");
    ReleaseAllTables(state);
}

void BM_TypicalMatcher(benchmark::State& s) {
    Run(s, Typical(), kTypicalName, false);
}
void BM_TypicalMatcherExact(benchmark::State& s) {
    Run(s, Typical(), kTypicalName, false, TextCase::kExact);
}
void BM_TypicalPlainScan(benchmark::State& s) {
    Run(s, Typical(), kTypicalName, true);
}
void BM_WorstMatcher(benchmark::State& s) {
    Run(s, Worst(), kWorstName, false);
}
void BM_WorstPlainScan(benchmark::State& s) {
    Run(s, Worst(), kWorstName, true);
}

void BM_LargestMatcher(benchmark::State& s) {
    Run(s, Largest(), kTypicalName, false);
}
void BM_LargestMatcherExact(benchmark::State& s) {
    Run(s, Largest(), kTypicalName, false, TextCase::kExact);
}
void BM_LargestPlainScan(benchmark::State& s) {
    Run(s, Largest(), kTypicalName, true);
}
void BM_LargestLongNameMatcher(benchmark::State& s) {
    Run(s, Largest(), kLongName, false);
}
void BM_LargestLongNameMatcherExact(benchmark::State& s) {
    Run(s, Largest(), kLongName, false, TextCase::kExact);
}
void BM_LargestLongNamePlainScan(benchmark::State& s) {
    Run(s, Largest(), kLongName, true);
}

void BM_TypicalMatcherAudit(benchmark::State& s) {
    Run(s, Typical(), kTypicalName, false, TextCase::kFoldAscii, true);
}
void BM_WorstMatcherAudit(benchmark::State& s) {
    Run(s, Worst(), kWorstName, false, TextCase::kFoldAscii, true);
}
void BM_LargestMatcherAudit(benchmark::State& s) {
    Run(s, Largest(), kTypicalName, false, TextCase::kFoldAscii, true);
}
void BM_LargestLongNameMatcherAudit(benchmark::State& s) {
    Run(s, Largest(), kLongName, false, TextCase::kFoldAscii, true);
}

BENCHMARK(BM_TypicalMatcher);
BENCHMARK(BM_TypicalMatcherExact);
BENCHMARK(BM_TypicalPlainScan);
BENCHMARK(BM_WorstMatcher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorstPlainScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestMatcher);
BENCHMARK(BM_LargestMatcherExact);
BENCHMARK(BM_LargestPlainScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestLongNameMatcher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestLongNameMatcherExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestLongNamePlainScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalMatcherAudit);
BENCHMARK(BM_WorstMatcherAudit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestMatcherAudit);
BENCHMARK(BM_LargestLongNameMatcherAudit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
