// The cost of one password check (100,000 PBKDF2-HMAC-SHA256 rounds): the wait at the
// console's login and the work each guess costs an attacker who has read config.db.
#include <benchmark/benchmark.h>

#include <string>

#include "admin/password.h"

namespace {

void BM_CheckPassword(benchmark::State& state) {
    const std::string stored = kyt::admin::HashPassword("correct horse");
    for (auto _ : state)
        benchmark::DoNotOptimize(kyt::admin::CheckPassword(stored, "wrong horse"));
}
BENCHMARK(BM_CheckPassword)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
