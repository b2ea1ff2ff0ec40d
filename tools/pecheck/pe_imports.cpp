/*
 * Walks the import directory of a parsed image and collects each module with the functions it
 * imports. ReadImports steps through the descriptors; for each one ReadText fetches the module
 * name and ReadNames follows the lookup table, using ReadThunk for the entries and ReadText for
 * the names. Addresses pass through MapRva, so a table that leaves the file data ends the walk
 * with a message. The image must come from a successful ParseImage on the same bytes.
 */
#include "tools/pecheck/pe_imports.h"

#include <algorithm>

namespace kyt::pecheck {
namespace {

constexpr std::size_t kDescriptorSize = 20;
// Far beyond any real image; a crafted table must not make the reader loop for ever.
constexpr std::size_t kMaxModules = 4096;
constexpr std::size_t kMaxNamesPerModule = 65536;
constexpr std::size_t kMaxNameLength = 4096;

// The terminating zero must lie within the same stretch of file data and within kMaxNameLength
// bytes, so the longest accepted text has 4095 characters. `text` is untouched on failure.
bool ReadText(const Bytes& file, const Image& image, std::uint32_t rva, std::string& text) {
    std::size_t offset = 0, available = 0;
    if (!MapRva(image, file.size(), rva, offset, available))
        return false;
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = begin + static_cast<std::ptrdiff_t>(std::min(available, kMaxNameLength));
    const auto zero = std::find(begin, end, std::uint8_t{0});
    if (zero == end)
        return false;
    text.assign(begin, zero);
    return true;
}

// One lookup-table entry: false when it cannot be read.
bool ReadThunk(const Bytes& file, const Image& image, std::uint32_t rva, std::uint64_t& entry) {
    const bool wide = image.magic == kMagicPe32Plus;
    std::size_t offset = 0, available = 0;
    // The size test refuses an entry cut off by the end of its section or of the file, so the
    // reads below succeed.
    if (!MapRva(image, file.size(), rva, offset, available) || available < (wide ? 8u : 4u))
        return false;
    if (wide)
        return ReadU64(file, offset, entry);
    std::uint32_t narrow = 0;
    ReadU32(file, offset, narrow);
    entry = narrow;
    return true;
}

std::string ReadNames(const Bytes& file, const Image& image, std::uint32_t table,
                      ImportedModule& module) {
    const bool wide = image.magic == kMagicPe32Plus;
    // The top bit of an entry marks an import by number: in PE32, 0x80000011 becomes "#17".
    const std::uint64_t byOrdinal = wide ? std::uint64_t{1} << 63 : std::uint64_t{1} << 31;
    for (std::size_t i = 0; i < kMaxNamesPerModule; ++i) {
        std::uint64_t entry = 0;
        // Computed in 64 bits so that a table near the top of the address space is refused instead
        // of wrapping round to address 0.
        const std::uint64_t at = std::uint64_t{table} + i * (wide ? 8u : 4u);
        if (at > UINT32_MAX || !ReadThunk(file, image, static_cast<std::uint32_t>(at), entry))
            return module.module + ": import lookup table outside the file";
        if (entry == 0)
            return "";
        std::string name;
        if (entry & byOrdinal)
            name = "#" + std::to_string(entry & 0xFFFF);
        else if (entry > UINT32_MAX - 2 ||
                 !ReadText(file, image, static_cast<std::uint32_t>(entry) + 2, name))
            return module.module + ": import name outside the file";
        module.names.push_back(name);
    }
    return module.module + ": import lookup table without an end";
}

}  // namespace

// `out` keeps the modules read before a malformed one, but not the malformed one itself. An image
// without an import directory succeeds with an empty list.
std::string ReadImports(const Bytes& file, const Image& image, std::vector<ImportedModule>& out) {
    out.clear();
    if (image.directories.size() <= kImportDirectory ||
        image.directories[kImportDirectory].rva == 0)
        return "";
    const std::uint32_t base = image.directories[kImportDirectory].rva;
    for (std::size_t i = 0; i < kMaxModules; ++i) {
        std::size_t at = 0, available = 0;
        const std::uint64_t rva = std::uint64_t{base} + i * kDescriptorSize;
        if (rva > UINT32_MAX ||
            !MapRva(image, file.size(), static_cast<std::uint32_t>(rva), at, available) ||
            available < kDescriptorSize)
            return "import descriptor outside the file";
        std::uint32_t lookup = 0, name = 0, thunks = 0;
        ReadU32(file, at, lookup);
        ReadU32(file, at + 12, name);
        ReadU32(file, at + 16, thunks);
        // An all-zero descriptor ends the list; the directory's own size field is not consulted.
        if (lookup == 0 && name == 0 && thunks == 0)
            return "";
        ImportedModule module;
        if (!ReadText(file, image, name, module.module))
            return "import module name outside the file";
        // Without a lookup table the address table is read instead, as in the file it holds the
        // same entries until the image is bound.
        std::string problem = ReadNames(file, image, lookup != 0 ? lookup : thunks, module);
        if (!problem.empty())
            return problem;
        out.push_back(module);
    }
    return "import directory without an end";
}

}  // namespace kyt::pecheck
