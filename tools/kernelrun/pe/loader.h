// Maps a driver image as the kernel's loader does: headers and each section at
// its place with its own protection, base relocations applied for the chosen
// base, every import address table entry bound by the caller's function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/kernelrun/cpu/cpu.h"
#include "tools/kernelrun/pe/pe_file.h"

namespace kyt::kernelrun {

// Returns the address an import is bound to, or 0 with the reason in error.
using ImportBinder = std::function<uint64_t(const ImportSlot& slot, std::string* error)>;

// "" or why the image cannot be loaded at base.
std::string LoadImage(Cpu& cpu, const PeFile& pe, uint64_t base, const ImportBinder& bind);

}  // namespace kyt::kernelrun
