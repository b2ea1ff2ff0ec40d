/*
 * Tests a PE file for the marks of a Windows kernel driver of the given width and collects each
 * problem as a line of text. CheckDriver parses the image first and returns at once if that fails,
 * since the later checks rest on its fields. Otherwise the header checks and the import scan both
 * run and add to one list, so a single report can name several problems.
 */
#include "tools/pecheck/driver_check.h"

#include <cstdio>

#include "tools/pecheck/pe_checksum.h"

namespace kyt::pecheck {
namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    // Both texts must end together; otherwise a mere beginning such as hal would match hal.dll.
    return i == a.size() && b[i] == 0;
}

void CheckHeaders(const Bytes& file, const Image& image, Width width,
                  std::vector<std::string>& problems) {
    const bool wide = width == Width::X86_64;
    const std::uint16_t machine = wide ? kMachineAmd64 : kMachineI386;
    const std::uint16_t magic = wide ? kMagicPe32Plus : kMagicPe32;
    if (image.machine != machine)
        problems.push_back("machine " + Hex(image.machine) + ", expected " + Hex(machine));
    if (image.magic != magic)
        problems.push_back(std::string("not a ") + (wide ? "PE32+" : "PE32") + " image");
    if (image.subsystem != kSubsystemNative)
        problems.push_back("subsystem " + std::to_string(image.subsystem) +
                           ", expected 1 (native)");
    // The offset is needed because the stored checksum lies inside the summed file and must not
    // count towards its own sum.
    const std::uint32_t sum = ComputeChecksum(file, image.checksumOffset);
    if (image.checksum != sum)
        problems.push_back("checksum " + Hex(image.checksum) + ", expected " + Hex(sum));
    // Entry point 0 means that the image has none; code is then null and the next test reports it.
    const Section* code = image.entryPoint != 0 ? SectionOf(image, image.entryPoint) : nullptr;
    if (code == nullptr || (code->characteristics & (kSectionCode | kSectionExecute)) == 0)
        problems.push_back("entry point " + Hex(image.entryPoint) + " not in executable code");
    // The loader places a driver wherever there is room, so it must be free to move it.
    if (image.characteristics & kRelocsStripped)
        problems.push_back("base relocations stripped");
}

}  // namespace

bool IsKernelModule(const std::string& module) {
    return EqualsIgnoringCase(module, "ntoskrnl.exe") || EqualsIgnoringCase(module, "hal.dll") ||
           EqualsIgnoringCase(module, "FLTMGR.SYS");
}

DriverReport CheckDriver(const Bytes& file, Width width) {
    DriverReport report;
    Image image;
    std::string problem = ParseImage(file, image);
    if (!problem.empty()) {
        report.problems.push_back(problem);
        return report;
    }
    CheckHeaders(file, image, width, report.problems);
    problem = ReadImports(file, image, report.imports);
    // A failed import read is noted but does not end the check: the modules it left in the list
    // are still tested below.
    if (!problem.empty())
        report.problems.push_back(problem);
    for (const ImportedModule& m : report.imports) {
        if (!IsKernelModule(m.module))
            report.problems.push_back("imports from " + m.module);
    }
    return report;
}

}  // namespace kyt::pecheck
