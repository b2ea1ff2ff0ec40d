/*
 * Turns the bytes of a driver file into a PeFile: pecheck checks the image first, then the header
 * fields, import slots, relocations and symbols are read into the same object. The order matters
 * because later stages use the width, sections and directories that earlier ones have set. A stage
 * returns an empty string or the reason for its failure, and the first reason stops the parse; the
 * symbol stage reports none. Directory data is found through pecheck::MapRva, which gives a file
 * offset and the bytes available there, while headers and COFF symbols are addressed by file
 * offset directly.
 */
#include "tools/kernelrun/pe/pe_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kyt::kernelrun {
namespace {

using pecheck::ReadU16;
using pecheck::ReadU32;
using pecheck::ReadU64;

constexpr size_t kLfanewOffset = 0x3C;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kRelocationDirectory = 5;
constexpr size_t kSymbolSize = 18;
constexpr uint16_t kFunctionType = 0x20;
constexpr uint8_t kClassExternal = 2;
constexpr uint8_t kClassStatic = 3;
// Counts the imports of all modules together, since ReadThunks tests the shared list.
constexpr size_t kMaxImports = 4096;

// A zero-terminated name at rva, at most 512 bytes.
bool ReadName(const PeFile& pe, uint32_t rva, std::string& name) {
    size_t offset = 0;
    size_t available = 0;
    if (!pecheck::MapRva(pe.image, pe.bytes.size(), rva, offset, available))
        return false;
    const size_t limit = std::min<size_t>(available, 512);
    const auto* begin = pe.bytes.data() + offset;
    const auto* end = std::find(begin, begin + limit, uint8_t{0});
    // The zero must lie within the limit, so the longest accepted name has 511 characters. A name
    // that runs out of mapped data is refused, not shortened.
    if (end == begin + limit)
        return false;
    name.assign(begin, end);
    return true;
}

// Needs pecheck::ParseImage to have filled pe.image, whose magic, machine and sections it uses.
std::string ReadHeaderFields(PeFile& pe) {
    uint32_t lfanew = 0;
    if (!ReadU32(pe.bytes, kLfanewOffset, lfanew))
        return "no DOS header";
    // The optional header follows the 4-byte signature and the file header: with lfanew 0x80 it
    // starts at 0x80 + 4 + 20 = 0x98.
    const size_t optional = size_t{lfanew} + 4 + kFileHeaderSize;
    pe.width = pe.image.magic == pecheck::kMagicPe32Plus ? Width::k64 : Width::k32;
    if (pe.width == Width::k64) {
        // The preferred base is 8 bytes at offset 24 in PE32+ but 4 bytes at offset 28 in PE32.
        // The alignment and image size read further down have the same offsets in both formats.
        if (pe.image.machine != pecheck::kMachineAmd64 ||
            !ReadU64(pe.bytes, optional + 24, pe.preferredBase))
            return "not an x86_64 image";
    } else {
        uint32_t base = 0;
        if (pe.image.machine != pecheck::kMachineI386 || !ReadU32(pe.bytes, optional + 28, base))
            return "not an i386 image";
        pe.preferredBase = base;
    }
    if (!ReadU32(pe.bytes, optional + 32, pe.sectionAlignment) ||
        !ReadU32(pe.bytes, optional + 56, pe.sizeOfImage))
        return "optional header outside the file";
    // The loader gives sections their own protection, which works by pages, so two sections must
    // not share one.
    if (pe.sectionAlignment < kPageSize || pe.sectionAlignment % kPageSize != 0)
        return "section alignment is not a multiple of the page size";
    if (pe.sizeOfImage == 0 || pe.sizeOfImage > 0x10000000)
        return "image size out of range";
    for (const pecheck::Section& s : pe.image.sections) {
        // The sum is taken in 64 bits. In 32 bits an address of 0xFFFFF000 plus a size of 0x2000
        // would wrap to 0x1000 and pass.
        if (s.virtualAddress % pe.sectionAlignment != 0 ||
            uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize) > pe.sizeOfImage)
            return "section " + s.name + " lies outside the image";
    }
    return "";
}

// Walks the lookup table and the import address table in step until a zero entry. Names come from
// the first, slot addresses from the second: with iatRva 0x2000, the third 64-bit import gets the
// slot 0x2000 + 2 * 8 = 0x2010.
std::string ReadThunks(PeFile& pe, const std::string& module, uint32_t lookupRva, uint32_t iatRva) {
    const uint32_t entry = pe.width == Width::k64 ? 8 : 4;
    for (uint32_t i = 0;; ++i) {
        if (pe.imports.size() >= kMaxImports)
            return "too many imports";
        size_t offset = 0;
        size_t available = 0;
        if (!pecheck::MapRva(pe.image, pe.bytes.size(), lookupRva + i * entry, offset, available) ||
            available < entry)
            return "import lookup table of " + module + " outside the file";
        uint64_t value = 0;
        // The results of these reads need no test, because the check above has found a whole entry
        // available.
        if (pe.width == Width::k64) {
            ReadU64(pe.bytes, offset, value);
        } else {
            uint32_t v32 = 0;
            ReadU32(pe.bytes, offset, v32);
            value = v32;
        }
        if (value == 0)
            return "";
        const uint64_t ordinalFlag = pe.width == Width::k64 ? 1ull << 63 : 1ull << 31;
        ImportSlot slot{module, "", iatRva + i * entry};
        // The top bit marks an import by ordinal, held in the low 16 bits: 0x8000000000000010
        // becomes "#16". Otherwise the value is the RVA of a 2-byte hint followed by the name,
        // hence the + 2.
        if ((value & ordinalFlag) != 0) {
            slot.name = "#" + std::to_string(value & 0xFFFF);
        } else if (!ReadName(pe, static_cast<uint32_t>(value) + 2, slot.name)) {
            return "import name of " + module + " outside the file";
        }
        pe.imports.push_back(std::move(slot));
    }
}

std::string ReadImportSlots(PeFile& pe) {
    if (pe.image.directories.size() <= pecheck::kImportDirectory)
        return "";
    const pecheck::DataDirectory& dir = pe.image.directories[pecheck::kImportDirectory];
    constexpr uint32_t kMaxModules = 64;
    // The table ends at a descriptor of zeroes, not at dir.size, which only tells whether there is
    // a table at all.
    for (uint32_t n = 0, at = dir.rva; dir.size != 0 && n < kMaxModules; ++n, at += 20) {
        size_t offset = 0;
        size_t available = 0;
        if (!pecheck::MapRva(pe.image, pe.bytes.size(), at, offset, available) || available < 20)
            return "import directory outside the file";
        uint32_t lookup = 0;
        uint32_t nameRva = 0;
        uint32_t iat = 0;
        ReadU32(pe.bytes, offset, lookup);
        ReadU32(pe.bytes, offset + 12, nameRva);
        ReadU32(pe.bytes, offset + 16, iat);
        if (lookup == 0 && nameRva == 0 && iat == 0)
            return "";
        // The last descriptor the loop may reach has to be the terminator, so at most 63 modules
        // are accepted. Without this test a longer table would be cut short and reported as
        // success.
        if (n + 1 == kMaxModules)
            return "too many imported modules";
        std::string module;
        if (!ReadName(pe, nameRva, module))
            return "import module name outside the file";
        // A file may come without a separate lookup table. Its import address table then still
        // holds the same entries on disk and serves for both.
        std::string error = ReadThunks(pe, module, lookup != 0 ? lookup : iat, iat);
        if (!error.empty())
            return error;
    }
    return "";
}

std::string ReadRelocations(PeFile& pe) {
    if (pe.image.directories.size() <= kRelocationDirectory)
        return "";
    const pecheck::DataDirectory& dir = pe.image.directories[kRelocationDirectory];
    uint32_t done = 0;
    // Blocks follow one another, each an 8-byte header and its 2-byte items. Fewer than 8 bytes
    // left at the end are ignored.
    while (done + 8 <= dir.size) {
        size_t offset = 0;
        size_t available = 0;
        if (!pecheck::MapRva(pe.image, pe.bytes.size(), dir.rva + done, offset, available) ||
            available < 8)
            return "relocations outside the file";
        uint32_t page = 0;
        uint32_t blockSize = 0;
        ReadU32(pe.bytes, offset, page);
        ReadU32(pe.bytes, offset + 4, blockSize);
        // The lower bound also keeps the loop moving, since a block size of 0 would leave done
        // where it is. The upper ones keep the items inside both the directory and the mapped
        // data.
        if (blockSize < 8 || blockSize > dir.size - done || blockSize > available)
            return "relocation block of a wrong size";
        for (uint32_t i = 8; i + 2 <= blockSize; i += 2) {
            uint16_t item = 0;
            ReadU16(pe.bytes, offset + i, item);
            // The low 12 bits are the offset in the page and the high 4 the type: item 0xA123 in
            // page 0x3000 gives rva 0x3123, type 10. Types are not judged here; Relocate refuses
            // those it does not know.
            pe.relocations.push_back(
                Relocation{page + (item & 0x0FFFu), static_cast<uint8_t>(item >> 12)});
        }
        done += blockSize;
    }
    return "";
}

// The symbol's name: inline, or in the string table that follows the symbols.
bool SymbolName(const PeFile& pe, size_t at, size_t strings, std::string& name) {
    uint32_t zeroes = 0;
    ReadU32(pe.bytes, at, zeroes);
    // Nonzero first bytes mean an inline name of up to 8 characters, which has no terminator when
    // it fills all 8. Zero means that the next four bytes are an offset into the string table.
    if (zeroes != 0) {
        const auto* begin = pe.bytes.data() + at;
        name.assign(begin, std::find(begin, begin + 8, uint8_t{0}));
        return true;
    }
    uint32_t offset = 0;
    ReadU32(pe.bytes, at + 4, offset);
    if (strings + offset >= pe.bytes.size())
        return false;
    const auto* begin = pe.bytes.data() + strings + offset;
    const auto* end = std::find(begin, pe.bytes.data() + pe.bytes.size(), uint8_t{0});
    name.assign(begin, end);
    // A name that reaches the end of the file without a terminator is not accepted, though name
    // has been assigned by then.
    return end != pe.bytes.data() + pe.bytes.size();
}

// Missing or damaged symbols only cost names in reports, so they are skipped.
void ReadSymbols(PeFile& pe) {
    uint32_t lfanew = 0;
    uint32_t table = 0;
    uint32_t count = 0;
    // Both fields belong to the file header behind the 4-byte signature: the table's file offset
    // at 4 + 8, the number of symbols at 4 + 12. An offset of 0 means there is no table.
    if (!ReadU32(pe.bytes, kLfanewOffset, lfanew) || !ReadU32(pe.bytes, lfanew + 12, table) ||
        !ReadU32(pe.bytes, lfanew + 16, count) || table == 0)
        return;
    const size_t strings = size_t{table} + size_t{count} * kSymbolSize;
    // With this the whole table lies in the file, so the loop below can ignore read results and
    // index the bytes directly.
    if (strings > pe.bytes.size())
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = table + size_t{i} * kSymbolSize;
        uint32_t value = 0;
        uint16_t section = 0;
        uint16_t type = 0;
        ReadU32(pe.bytes, at + 8, value);
        ReadU16(pe.bytes, at + 12, section);
        ReadU16(pe.bytes, at + 14, type);
        const uint8_t storage = pe.bytes[at + 16];
        const uint8_t aux = pe.bytes[at + 17];
        std::string name;
        const bool kept = storage == kClassExternal || storage == kClassStatic;
        // Section numbers count from 1. An undefined symbol has 0, and an absolute one has -1,
        // which reads as 65535 and fails the upper test. Names starting with '.' are mostly those
        // of sections and would hide function names in reports.
        if (kept && section >= 1 && section <= pe.image.sections.size() &&
            SymbolName(pe, at, strings, name) && !name.empty() && name[0] != '.') {
            const uint32_t rva = pe.image.sections[section - 1].virtualAddress + value;
            pe.symbols.push_back(Symbol{name, rva, (type & 0xF0) == kFunctionType});
        }
        // Auxiliary records occupy entries of the same table. Unless they are stepped over, their
        // data would be read as symbols.
        i += aux;
    }
    // NearestName stops at the first symbol above its address and so depends on this order.
    // Symbols with equal addresses keep the order of the file.
    std::stable_sort(pe.symbols.begin(), pe.symbols.end(),
                     [](const Symbol& a, const Symbol& b) { return a.rva < b.rva; });
}

}  // namespace

std::string ParsePeFile(pecheck::Bytes bytes, PeFile& out) {
    // Clears what an earlier parse left, as the readers append to the lists. After an error the
    // object may be partly filled.
    out = PeFile{};
    out.bytes = std::move(bytes);
    std::string error = pecheck::ParseImage(out.bytes, out.image);
    if (error.empty())
        error = ReadHeaderFields(out);
    if (error.empty())
        error = ReadImportSlots(out);
    if (error.empty())
        error = ReadRelocations(out);
    if (error.empty())
        ReadSymbols(out);
    return error;
}

std::string ReadPeFile(const std::string& path, PeFile& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "cannot open '" + path + "'";
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    pecheck::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ParsePeFile(std::move(bytes), out);
}

}  // namespace kyt::kernelrun
