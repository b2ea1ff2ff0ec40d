// Any file as a driver image of either width; once its checksum is written, the stored
// value must be the one the check computes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/pecheck/driver_check.h"
#include "tools/pecheck/pe_checksum.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyt::pecheck;
    Bytes file(data, data + size);
    CheckDriver(file, Width::I686);
    CheckDriver(file, Width::X86_64);
    if (!WriteChecksum(file).empty())
        return 0;
    Image image;
    if (!ParseImage(file, image).empty() ||
        image.checksum != ComputeChecksum(file, image.checksumOffset))
        std::abort();
    return 0;
}
