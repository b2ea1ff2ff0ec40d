// KytGuard64.sys under the emulated kernel, its port driven with arbitrary
// messages: each input is up to six messages, each in a client buffer that is
// whole, short (the claimed length runs into unmapped pages) or unreadable,
// with an output buffer of any length (huge ones own only their first page); a
// rule-set message carries the input's bytes in a full-size image. A write of a
// fixed path follows, so a stored rule set is applied and used. The fuzzer is
// guided by the driver's basic blocks (counted by the engine). Any driver
// fault or model violation aborts; every 64 inputs the driver is unloaded and
// must leave nothing behind, then loaded afresh.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/wire.h"
#include "tools/kernelrun/emulated_driver.h"

namespace {

using namespace kyt::kernelrun;

constexpr int kRunsPerLoad = 64;
constexpr size_t kGuestCounters = 1 << 16;

// libFuzzer reads counters in this section beside its own: the driver's blocks.
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t guestBlocks[kGuestCounters];
constexpr uint32_t kMaxOutput = 64u << 10;  // a drain zero-fills it byte by byte

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Left() const { return at_ < size_; }
    uint32_t Take(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes && at_ < size_; ++i)
            value |= uint32_t{data_[at_++]} << (8 * i);
        return value;
    }
    std::vector<uint8_t> Bytes(size_t n) {
        const size_t count = n < size_ - at_ ? n : size_ - at_;
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + count);
        at_ += count;
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "fuzz_kernel_port: %s\n", why.c_str());
    std::abort();
}

std::unique_ptr<EmulatedDriver> Load() {
    std::string error;
    MachineOptions options;
    options.blockCounters = guestBlocks;
    options.blockCounterCount = kGuestCounters;
    auto driver = EmulatedDriver::Open(KYT_ENGINE_SYS_X64, options, &error);
    if (!driver)
        Fail(error);
    if (driver->Start() != 0 || driver->Connect() != 0)
        Fail("the driver did not start: " + driver->haltReason());
    driver->DefineProcess(700, "w3wp.exe", u"\\Device\\HarddiskVolume1\\w3wp.exe");
    return driver;
}

void Retire(std::unique_ptr<EmulatedDriver>& driver) {
    uint32_t status = 0;
    if (!driver->Unload(&status))
        Fail("unload failed: " + driver->haltReason());
    const std::vector<std::string> left = driver->Holdings();
    if (!left.empty())
        Fail("unloaded leaving " + left.front());
    driver.reset();
}

ClientBuffer Buffer(uint32_t kind, std::vector<uint8_t> bytes, uint32_t length) {
    switch (kind & 3) {
        case 0:
            return ClientBuffer::None();
        case 1: {
            ClientBuffer b = ClientBuffer::Data(std::move(bytes));
            if (length > b.length)
                b.length = length;
            return b;
        }
        case 2: {
            ClientBuffer b = ClientBuffer::Data(std::move(bytes));
            b.mapped /= 2;  // the rest of its length is not mapped
            return b;
        }
        default:
            return ClientBuffer::Unmapped(length);
    }
}

std::vector<uint8_t> RuleSetMessage(Reader& r) {
    std::vector<uint8_t> message(kyt::wire::kHeaderBytes + kyt::wire::kRuleSetImageBytes, 0);
    const kyt::wire::ControlMessageHeader header{
        kyt::wire::CMD_LOAD_RULE_SET, static_cast<int32_t>(kyt::wire::kHeaderBytes),
        static_cast<int32_t>(kyt::wire::kRuleSetImageBytes)};
    std::memcpy(message.data(), &header, sizeof header);
    const std::vector<uint8_t> image = r.Bytes(r.Take(2));
    std::copy(image.begin(), image.end(), message.begin() + kyt::wire::kHeaderBytes);
    return message;
}

void SendOne(EmulatedDriver& driver, Reader& r) {
    const uint32_t flags = r.Take(1);
    std::vector<uint8_t> input = (flags & 0x80) != 0 ? RuleSetMessage(r) : r.Bytes(r.Take(2));
    const uint32_t claimed = static_cast<uint32_t>(input.size());
    const ClientBuffer in = Buffer(flags, std::move(input), claimed);
    uint32_t outLength = r.Take(4) % kMaxOutput;
    ClientBuffer out = Buffer(flags >> 2, {}, outLength);
    if (out.kind == ClientBuffer::Kind::kMapped) {
        out = ClientBuffer::Zeroed(outLength);
        if ((flags & 0x10) != 0) {
            out.length = 0xFFFFFFFFu;  // a length the client does not own
            out.mapped = 4096;
        }
    }
    uint32_t returned = 0;
    std::vector<uint8_t> reply;
    driver.Send(in, out, &returned, &reply);
    if (driver.halted())
        Fail(driver.haltReason());
}

}  // namespace

// The driver's leaks are the model's to find (at each unload); the engine's own
// memory grows with what it has seen (translated code, tables), so libFuzzer's
// leak scan of a 500 MB process after each such input would only cost time.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    static char noLeaks[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeaks);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<EmulatedDriver> driver;
    static int runs = 0;
    if (!driver)
        driver = Load();
    Reader r(data, size);
    const uint32_t messages = r.Take(1) % 6 + 1;
    for (uint32_t i = 0; i < messages && r.Left(); ++i)
        SendOne(*driver, r);
    Request write;
    write.major = kMjWrite;
    write.processId = 700;
    write.path = u"\\Device\\HarddiskVolume2\\wwwroot\\index.html";
    write.length = 16;
    RequestResult result;
    if (!driver->Request(write, &result))
        Fail(driver->haltReason());
    if (++runs % kRunsPerLoad == 0)
        Retire(driver);
    return 0;
}
