/*
 * Finds a symbol by address or by name with a linear scan of PeFile::symbols; the address search
 * relies on the list being sorted by rva. Both compare or print names that Undecorated has
 * stripped, but only NearestName demangles, so SymbolRva has to be given the mangled form of a C++
 * name.
 */
#include "tools/kernelrun/pe/symbols.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kyt::kernelrun {
namespace {

// i686 names carry a '_' before the C or C++ name, stdcall ones "@N" after it.
std::string Undecorated(const PeFile& pe, const std::string& name) {
    std::string plain = name;
    if (pe.width == Width::k32 && !plain.empty() && plain[0] == '_')
        plain.erase(0, 1);
    // On i686 "_DriverEntry@8" becomes "DriverEntry", while "__Z3foov" has become "_Z3foov" and
    // skips this step. An '@' in first place is kept, or the name would end up empty.
    if (plain.compare(0, 2, "_Z") != 0) {
        const size_t at = plain.rfind('@');
        if (at != std::string::npos && at > 0)
            plain.erase(at);
    }
    return plain;
}

std::string Demangled(const std::string& name) {
    if (name.compare(0, 2, "_Z") != 0)
        return name;
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || text == nullptr)
        return name;
    // The demangler allocates the text with malloc, so it is copied and then released with free,
    // not delete.
    std::string result(text);
    std::free(text);
    return result;
}

}  // namespace

std::string NearestName(const PeFile& pe, uint32_t rva) {
    const Symbol* best = nullptr;
    for (const Symbol& s : pe.symbols) {
        if (s.rva > rva)
            break;
        // Among symbols at the same address the last in the list wins.
        best = &s;
    }
    if (best == nullptr)
        return "";
    char offset[24];
    std::snprintf(offset, sizeof offset, "+0x%x", rva - best->rva);
    return Demangled(Undecorated(pe, best->name)) + offset;
}

uint32_t SymbolRva(const PeFile& pe, const std::string& name) {
    for (const Symbol& s : pe.symbols) {
        if (Undecorated(pe, s.name) == name)
            return s.rva;
    }
    return 0;
}

}  // namespace kyt::kernelrun
