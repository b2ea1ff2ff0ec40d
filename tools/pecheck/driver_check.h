// What a kernel-mode driver file must be before the loader will take it.
#pragma once

#include <string>
#include <vector>

#include "tools/pecheck/pe_imports.h"

namespace kyt::pecheck {

enum class Width { I686, X86_64 };

struct DriverReport {
    std::vector<std::string> problems;  // empty: the file passes
    std::vector<ImportedModule> imports;
};

// The modules a minifilter driver may import from, compared ignoring ASCII case.
bool IsKernelModule(const std::string& module);

// PE32 for i386 or PE32+ for AMD64 as `width` says, native subsystem, a valid checksum,
// an entry point in executable code, relocations not stripped, imports only from kernel modules.
DriverReport CheckDriver(const Bytes& file, Width width);

}  // namespace kyt::pecheck
