// The import directory of a PE image: which modules and names the image imports.
#pragma once

#include <string>
#include <vector>

#include "tools/pecheck/pe_image.h"

namespace kyt::pecheck {

struct ImportedModule {
    std::string module;
    std::vector<std::string> names;  // by-ordinal imports as "#N"
};

// Every module of the import directory with its names; "" or what is malformed.
std::string ReadImports(const Bytes& file, const Image& image, std::vector<ImportedModule>& out);

}  // namespace kyt::pecheck
