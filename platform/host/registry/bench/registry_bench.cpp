// Cost of registry calls on a registry of realistic size (a few hundred keys).
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/host/registry/registry.h"
#include "platform/host/registry/value_data.h"

namespace kyt::hostreg {
namespace {

// Builds a registry in a temporary folder with the given number of service keys, two values in
// each, and removes the folder at the end. The benchmarks construct it before their timed loop, so
// filling it is not measured.
class Machine {
  public:
    explicit Machine(int services) {
        // mkdtemp writes the final name into this string, which is therefore not const.
        std::string pattern = (std::filesystem::temp_directory_path() / "kytregb.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root_ = pattern;
        reg_ = std::make_unique<Registry>(Registry::FileUnderRoot(root_));
        Key key;
        reg_->CreateKey(RootKey(Hive::LocalMachine, false), u"SYSTEM\\CurrentControlSet\\Services",
                        kKeyAllAccess, services_);
        const Bytes path = SzBytes(u"\\SystemRoot\\system32\\drivers\\service.sys");
        for (int i = 0; i < services; ++i) {
            const std::string name = "Service" + std::to_string(i);
            reg_->CreateKey(services_, std::u16string(name.begin(), name.end()), kKeyAllAccess,
                            key);
            reg_->SetValue(key, u"ImagePath", kRegExpandSz, path.data(),
                           static_cast<std::uint32_t>(path.size()));
            // The temporary bytes live until the end of the full statement, so the pointer is
            // valid during the call.
            reg_->SetValue(key, u"Start", kRegDword, DwordBytes(3).data(), 4);
        }
    }
    ~Machine() {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        std::filesystem::remove_all(root_, ignored);
    }
    Registry& reg() { return *reg_; }
    const Key& services() const { return services_; }

  private:
    std::string root_;
    std::unique_ptr<Registry> reg_;
    Key services_;
};

void BM_QueryValue(benchmark::State& state) {
    Machine machine(static_cast<int>(state.range(0)));
    Key key;
    // Service7 exists only if the machine has at least eight services.
    machine.reg().OpenKey(machine.services(), u"Service7", kKeyRead, key);
    std::uint8_t data[256];
    for (auto _ : state) {
        // The size is both input and output, so the full capacity is set again before each call.
        std::uint32_t size = sizeof data;
        benchmark::DoNotOptimize(machine.reg().QueryValue(key, u"ImagePath", nullptr, data, &size));
    }
}
// Two sizes show whether the cost grows with the number of keys.
BENCHMARK(BM_QueryValue)->Arg(100)->Arg(500);

void BM_SetValue(benchmark::State& state) {
    Machine machine(static_cast<int>(state.range(0)));
    Key key;
    machine.reg().OpenKey(machine.services(), u"Service7", kKeyAllAccess, key);
    std::uint32_t n = 0;
    for (auto _ : state) {
        // The number changes each round, so a write does not repeat the data stored just before.
        const Bytes data = DwordBytes(++n);
        benchmark::DoNotOptimize(machine.reg().SetValue(key, u"Start", kRegDword, data.data(), 4));
    }
}
BENCHMARK(BM_SetValue)->Arg(100)->Arg(500);

}  // namespace
}  // namespace kyt::hostreg

BENCHMARK_MAIN();
