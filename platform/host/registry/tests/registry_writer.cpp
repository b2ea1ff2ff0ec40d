// Test helper: one writer process. Creates COUNT values "PREFIX-<i>" under
// HKLM\SOFTWARE\Load and the key HKLM\SOFTWARE\Load\PREFIX, each change its own commit.
// Exit code 0 when every call succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/registry/registry.h"
#include "platform/host/registry/value_data.h"

using namespace kyt::hostreg;

namespace {

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kyt_registry_writer FILE PREFIX COUNT\n");
        return 2;
    }
    Registry reg(argv[1]);
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    Key load;
    Key own;
    if (reg.CreateKey(RootKey(Hive::LocalMachine, true), u"SOFTWARE\\Load",
                      kKeyAllAccess | kKeyWow64_64Key, load) != kOk ||
        reg.CreateKey(load, Widen(prefix), kKeyAllAccess, own) != kOk) {
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + "-" + std::to_string(i);
        const Bytes data = DwordBytes(static_cast<std::uint32_t>(i));
        const Status status = reg.SetValue(load, Widen(name), kRegDword, data.data(), 4);
        if (status != kOk) {
            std::fprintf(stderr, "%s: error %u\n", name.c_str(), status);
            return 1;
        }
    }
    return 0;
}
