// The conversions on the log path: one interception line in and out of code page 936.
#include <benchmark/benchmark.h>

#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace {

// Mixes ASCII with Chinese text, so code page 936 needs both one-byte and two-byte characters.
const std::u16string kLine =
    u"2024-05-01 13:07:09|拒绝|1234|w3wp.exe|C:\\Windows\\System32\\inetsrv\\w3wp.exe|修改|"
    u"C:\\KytSoft\\网站\\index.html";

void WideTo936(benchmark::State& state) {
    kyt::os::TextCodec& codec = kyt::os::Text();
    // Declared outside the loop, so passes can reuse its storage.
    std::string out;
    for (auto _ : state) {
        codec.FromWide(kyt::os::kCodePage936, kLine, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(WideTo936);

void From936ToWide(benchmark::State& state) {
    kyt::os::TextCodec& codec = kyt::os::Text();
    std::string ansi;
    // Encoded once before the loop, so only the way back to UTF-16 is timed.
    codec.FromWide(kyt::os::kCodePage936, kLine, ansi);
    std::u16string out;
    for (auto _ : state) {
        codec.ToWide(kyt::os::kCodePage936, ansi, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(From936ToWide);

void WideToUtf8(benchmark::State& state) {
    for (auto _ : state) {
        // No output string is passed in here, so the cost of producing the result is part of each
        // pass.
        benchmark::DoNotOptimize(kyt::os::Utf16ToUtf8(kLine));
    }
}
BENCHMARK(WideToUtf8);

}  // namespace

BENCHMARK_MAIN();
