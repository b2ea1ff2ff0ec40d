/*
 * Builds small two-section driver images for the tests from a TestImageSpec. BuildImage starts
 * from a zero-filled buffer, so the writers store only nonzero fields and rely on the rest for
 * terminators, padding and hints. PutHeaders lays out the headers and the .text and .idata
 * sections, PutImports fills .idata, and WriteChecksum comes last because it covers all the other
 * bytes.
 */
#include "tools/pecheck/tests/test_image.h"

#include <cstring>

#include "tools/pecheck/pe_checksum.h"

namespace kyt::pecheck::test {
namespace {

// The signature takes 4 bytes and the file header 20, so the optional header starts at 0x58.
constexpr std::size_t kPe = 0x40, kOptional = kPe + 24;

void PutSection(Bytes& file, std::size_t at, const char* name, std::uint32_t rva, std::uint32_t raw,
                std::uint32_t flags) {
    std::memcpy(&file[at], name, std::strlen(name));
    // .idata gets a virtual size of its own, so that a test can point at addresses that have no
    // bytes in the file.
    PutU32(file, at + 8, rva == kIdataRva ? kIdataVirtualSize : kSectionRaw);
    PutU32(file, at + 12, rva);
    PutU32(file, at + 16, kSectionRaw);
    PutU32(file, at + 20, raw);
    PutU32(file, at + 36, flags);
}

void PutHeaders(Bytes& file, const TestImageSpec& spec) {
    const bool wide = spec.width == Width::X86_64;
    // The fixed part plus 16 directories of 8 bytes: 112 + 128 = 240 or 96 + 128 = 224.
    const std::uint16_t optionalSize = wide ? 240 : 224;
    file[0] = 'M';
    file[1] = 'Z';
    PutU32(file, 0x3C, kPe);
    std::memcpy(&file[kPe], "PE\0\0", 4);
    PutU16(file, kPe + 4, wide ? kMachineAmd64 : kMachineI386);
    // Must equal the number of PutSection calls below.
    PutU16(file, kPe + 6, 2);
    PutU16(file, kPe + 20, optionalSize);
    // The two values differ only in the kRelocsStripped bit.
    PutU16(file, kPe + 22, spec.relocsStripped ? 0x0103 : 0x0102);
    PutU16(file, kOptional, wide ? kMagicPe32Plus : kMagicPe32);
    PutU32(file, kOptional + 16, spec.entryPoint);
    // The headers end at 0x58 + 240 + 2 * 40 = 0x198 in the wider layout, which fits below this
    // size.
    PutU32(file, kOptional + 60, 0x200);
    PutU16(file, kOptional + 68, spec.subsystem);
    const std::size_t directories = kOptional + (wide ? 112 : 96);
    PutU32(file, kOptional + (wide ? 108 : 92), 16);
    PutU32(file, directories + 8 * kImportDirectory, kIdataRva);
    PutU32(file, directories + 8 * kImportDirectory + 4, 20);
    const std::size_t sections = kOptional + optionalSize;
    PutSection(file, sections, ".text", kTextRva, kTextRaw, kSectionCode | kSectionExecute);
    PutSection(file, sections + 40, ".idata", kIdataRva, kIdataRaw, 0xC0000040);
}

// Descriptors first, then per module its lookup table, its name and its hint/name entries.
void PutImports(Bytes& file, const TestImageSpec& spec) {
    const std::uint32_t slot = spec.width == Width::X86_64 ? 8 : 4;
    // The next free address, starting after the descriptors and the zero one that ends them; two
    // modules give kIdataRva + 60. All tables and names together must fit in kSectionRaw bytes.
    std::uint32_t next = kIdataRva + 20 * static_cast<std::uint32_t>(spec.modules.size() + 1);
    auto at = [](std::uint32_t rva) { return rva - kIdataRva + kIdataRaw; };
    for (std::size_t m = 0; m < spec.modules.size(); ++m) {
        const TestModule& module = spec.modules[m];
        const std::uint32_t descriptor = kIdataRva + 20 * static_cast<std::uint32_t>(m);
        const std::uint32_t table = next;
        // One slot more than there are functions: the zero entry that ends the table.
        next += slot * static_cast<std::uint32_t>(module.functions.size() + 1);
        PutU32(file, at(descriptor), table);
        PutU32(file, at(descriptor) + 12, next);
        PutU32(file, at(descriptor) + 16, table);
        std::memcpy(&file[at(next)], module.name.c_str(), module.name.size() + 1);
        next += static_cast<std::uint32_t>(module.name.size() + 1);
        for (std::size_t f = 0; f < module.functions.size(); ++f) {
            const std::string& name = module.functions[f];
            const std::size_t entry = at(table) + slot * f;
            if (name[0] == '#') {
                PutU32(file, entry, static_cast<std::uint32_t>(std::stoul(name.substr(1))));
                // Sets the top bit of the entry, bit 31 or bit 63 by width, so "#17" becomes
                // 0x80000011 in PE32.
                file[entry + slot - 1] = 0x80;
                continue;
            }
            PutU32(file, entry, next);
            std::memcpy(&file[at(next) + 2], name.c_str(), name.size() + 1);
            // Two hint bytes, left zero, and the terminator come on top of the name: "CreateFileW"
            // takes 11 + 3 = 14 bytes.
            next += static_cast<std::uint32_t>(name.size() + 3);
        }
    }
}

}  // namespace

// Stores the low 16 bits of `value`, low byte first; both bytes must already exist in `file`.
void PutU16(Bytes& file, std::size_t at, std::uint32_t value) {
    file[at] = static_cast<std::uint8_t>(value);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& file, std::size_t at, std::uint32_t value) {
    PutU16(file, at, value & 0xFFFF);
    PutU16(file, at + 2, value >> 16);
}

Bytes BuildImage(const TestImageSpec& spec) {
    Bytes file(kIdataRaw + kSectionRaw, 0);
    PutHeaders(file, spec);
    file[kTextRaw] = 0xC3;
    PutImports(file, spec);
    // Needs the finished headers, since ParseImage must find the checksum field; a byte changed
    // after this makes the stored value stale.
    WriteChecksum(file);
    return file;
}

}  // namespace kyt::pecheck::test
