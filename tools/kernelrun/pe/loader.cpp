/*
 * Places a parsed PE image into emulated memory in three steps that must run in this order: map
 * the headers and sections and copy their file bytes, add the load delta at the relocations, then
 * write the address the binder returns into the import slots. Sections come first because the
 * other two steps read or write memory that must already be mapped. A failing step hands on a
 * non-empty string, and the first one ends the load.
 */
#include "tools/kernelrun/pe/loader.h"

#include <algorithm>
#include <vector>

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kScnExecute = 0x20000000;
constexpr uint32_t kScnWrite = 0x80000000;
constexpr uint8_t kRelAbsolute = 0;
constexpr uint8_t kRelHighLow = 3;
constexpr uint8_t kRelDir64 = 10;

// Works for alignments that are no power of two, but to must not be zero: 0x1234 rounded to 0x1000
// is 0x2233 / 0x1000 * 0x1000 = 0x2000.
uint64_t RoundUp(uint64_t value, uint64_t to) {
    return (value + to - 1) / to * to;
}

std::string MapSections(Cpu& cpu, const PeFile& pe, uint64_t base) {
    // The minimum of 1 makes a header size of 0 still map one page.
    const uint64_t headerBytes = RoundUp(std::max<uint64_t>(pe.image.sizeOfHeaders, 1), kPageSize);
    if (!cpu.Map(base, headerBytes, kProtRead))
        return "cannot map the image headers";
    cpu.Write(base, pe.bytes.data(), std::min<uint64_t>(pe.image.sizeOfHeaders, pe.bytes.size()));
    for (const pecheck::Section& s : pe.image.sections) {
        // The larger of the two sizes is mapped, so a virtual size of 0x1800 with 0x1A00 raw bytes
        // takes 0x2000 at an alignment of 0x1000.
        const uint64_t bytes =
            RoundUp(std::max<uint64_t>(std::max(s.virtualSize, s.rawSize), 1), pe.sectionAlignment);
        uint32_t prot = kProtRead;
        if ((s.characteristics & kScnWrite) != 0)
            prot |= kProtWrite;
        if ((s.characteristics & kScnExecute) != 0)
            prot |= kProtExec;
        // A section that starts within the header pages is refused before anything is mapped over
        // them.
        if (s.virtualAddress < headerBytes || !cpu.Map(base + s.virtualAddress, bytes, prot))
            return "cannot map section " + s.name;
        // Raw data beyond the virtual size is file padding and is not copied: a virtual size of
        // 0x123 with 0x200 raw bytes copies 0x123. A virtual size of 0 lets the raw size count
        // alone.
        const uint64_t raw =
            std::min<uint64_t>(s.rawSize, s.virtualSize == 0 ? s.rawSize : s.virtualSize);
        if (raw > 0) {
            // The offset is tested first, so the subtraction cannot wrap and no sum of two file
            // values is needed.
            if (s.rawOffset > pe.bytes.size() || raw > pe.bytes.size() - s.rawOffset)
                return "section " + s.name + " lies outside the file";
            cpu.Write(base + s.virtualAddress, pe.bytes.data() + s.rawOffset, raw);
        }
    }
    return "";
}

std::string Relocate(Cpu& cpu, const PeFile& pe, uint64_t base) {
    // Below the preferred base the delta wraps modulo 2^64, and adding it wraps back to the right
    // address. Its low 32 bits do the same for 32-bit fields.
    const uint64_t delta = base - pe.preferredBase;
    for (const Relocation& r : pe.relocations) {
        const uint64_t at = base + r.rva;
        // Entries of this type only pad a relocation block and change nothing.
        if (r.type == kRelAbsolute)
            continue;
        if (r.type == kRelHighLow) {
            uint32_t value = 0;
            if (!cpu.Read(at, &value, 4))
                return "relocation outside the image";
            value += static_cast<uint32_t>(delta);
            cpu.Write(at, &value, 4);
        } else if (r.type == kRelDir64 && pe.width == Width::k64) {
            uint64_t value = 0;
            if (!cpu.Read(at, &value, 8))
                return "relocation outside the image";
            value += delta;
            cpu.Write(at, &value, 8);
        } else {
            return "relocation of type " + std::to_string(r.type) + " is not supported";
        }
    }
    return "";
}

}  // namespace

std::string LoadImage(Cpu& cpu, const PeFile& pe, uint64_t base, const ImportBinder& bind) {
    // At the preferred base the delta would be 0 and Relocate would leave every byte as it was, so
    // such a base is refused.
    if (base == pe.preferredBase)
        return "the image must be loaded away from its preferred base";
    std::string error = MapSections(cpu, pe, base);
    if (error.empty())
        error = Relocate(cpu, pe, base);
    for (const ImportSlot& slot : pe.imports) {
        if (!error.empty())
            break;
        const uint64_t target = bind(slot, &error);
        if (target == 0)
            break;
        const uint64_t at = base + slot.slotRva;
        // A slot is as wide as a pointer of the image. Writing 8 bytes into a 32-bit table would
        // also overwrite the next slot.
        const bool written = pe.width == Width::k64 ? cpu.Write(at, &target, 8) : [&] {
            const uint32_t v = static_cast<uint32_t>(target);
            return cpu.Write(at, &v, 4);
        }();
        if (!written)
            error = "import slot of " + slot.name + " outside the image";
    }
    return error;
}

}  // namespace kyt::kernelrun
