// Names of the image's addresses from its COFF symbol table, for reports.
#pragma once

#include <cstdint>
#include <string>

#include "tools/kernelrun/pe/pe_file.h"

namespace kyt::kernelrun {

// "name+0x1c" of the nearest symbol at or below rva, C++
// names demangled and i686 decorations removed; "" without symbols.
std::string NearestName(const PeFile& pe, uint32_t rva);

// The rva of a symbol given by its plain C or mangled C++ name; 0 when absent.
uint32_t SymbolRva(const PeFile& pe, const std::string& name);

}  // namespace kyt::kernelrun
