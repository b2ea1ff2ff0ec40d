// Any bytes as a .lnk file: the reader refuses or returns a link; a link it returns with
// a drive target is written again and must read back to the same texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/host/shelllink/shell_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<kyt::host::ShellLink> link = kyt::host::DecodeShellLink(data, size);
    if (!link) {
        return 0;
    }
    std::optional<std::vector<uint8_t>> again = kyt::host::EncodeShellLink(*link);
    if (!again) {
        return 0;
    }
    std::optional<kyt::host::ShellLink> back =
        kyt::host::DecodeShellLink(again->data(), again->size());
    if (!back || back->targetPath != link->targetPath || back->arguments != link->arguments ||
        back->iconLocation != link->iconLocation || back->relativePath != link->relativePath) {
        std::abort();
    }
    return 0;
}
