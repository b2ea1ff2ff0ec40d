// What the loader needs of a driver file beyond the checked headers: the preferred
// base, the image size, the import slots with their names, the base relocations,
// the exception directory and the COFF symbol table (for names in fault reports).
// Every offset comes from the file and is bounds-checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kernelrun/cpu/cpu.h"
#include "tools/pecheck/pe_image.h"

namespace kyt::kernelrun {

struct ImportSlot {
    std::string module;  // as the file spells it
    std::string name;    // "#N" for an import by ordinal
    uint32_t slotRva;    // the import address table entry the loader fills
};

struct Relocation {
    uint32_t rva;
    uint8_t type;  // IMAGE_REL_BASED_*
};

struct Symbol {
    std::string name;  // as stored (i686 C and C++ names carry a leading '_')
    uint32_t rva;
    bool function;
};

struct PeFile {
    pecheck::Bytes bytes;
    pecheck::Image image;
    Width width = Width::k32;
    uint64_t preferredBase = 0;
    uint32_t sizeOfImage = 0;
    uint32_t sectionAlignment = 0;
    std::vector<ImportSlot> imports;
    std::vector<Relocation> relocations;
    std::vector<Symbol> symbols;  // sorted by rva
};

// "" or why the file cannot be loaded.
std::string ReadPeFile(const std::string& path, PeFile& out);
std::string ParsePeFile(pecheck::Bytes bytes, PeFile& out);

}  // namespace kyt::kernelrun
