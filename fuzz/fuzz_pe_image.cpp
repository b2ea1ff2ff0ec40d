// Any file as a driver image of either width; once its checksum is written the file must
// no longer be refused for its checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/pecheck/driver_check.h"
#include "tools/pecheck/pe_checksum.h"

namespace {

bool RefusedForChecksum(const kyt::pecheck::DriverReport& report) {
    for (const std::string& problem : report.problems) {
        if (problem.rfind("checksum", 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyt::pecheck;
    Bytes file(data, data + size);
    CheckDriver(file, Width::I686);
    CheckDriver(file, Width::X86_64);
    if (WriteChecksum(file).empty() && RefusedForChecksum(CheckDriver(file, Width::X86_64)))
        std::abort();
    return 0;
}
