// Fuzz target: bytes given to the registry file parser are refused or read, never a crash,
// and what is read writes out to a text that reads back. An even first byte seals the rest
// with a correct checksum, so the line parser is reached too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/registry/store_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = (data[0] & 1) == 0 ? kyt::hostreg::SealBody(rest) : std::string(rest);
    kyt::hostreg::Tree tree;
    std::string error;
    if (kyt::hostreg::ParseTree(text, tree, error)) {
        kyt::hostreg::Tree again;
        if (!kyt::hostreg::ParseTree(kyt::hostreg::SerializeTree(tree), again, error)) {
            std::abort();
        }
    }
    return 0;
}
