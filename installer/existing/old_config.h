// Conversion of version 2.0.0.0's config.db (scrambled, tasks between "<Data>" and
// "</Data>" separated by "|||", prohibitions and allowances as bit masks) into the current
// stored form, and removal of that version's leftover files and shortcuts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "installer/existing/old_scramble.h"

namespace kyt::installer {

// The current document for a descrambled old document, or nothing when that is no
// well-formed old document (a zero byte in it, or no "<Data>" with a "</Data>" after it:
// a wrong scramble key, a damaged or cut file). An old task whose Enabled, MainPath or
// SubPath holds "<" or "|" would inject elements or exception pieces; it is left out,
// and traced.
std::optional<std::string> ConvertOldDocument(std::string_view oldDocument);

// Next to config.db, the old content that could not be converted.
inline constexpr std::u16string_view kKeptOldConfigSuffix = u".old";

struct OldConversion {
    bool converted = false;  // the file now holds the current form
    // Not converted: where the old content is kept — a copy beside the file (its path
    // followed by ".old"), or the file itself when no copy could be written. Empty when
    // there was nothing to keep (an empty, missing or unreadable file).
    std::u16string keptAt;
};

// Reads, descrambles, converts, enciphers and writes the file back as a whole. Only a
// well-formed old document is converted.
OldConversion ConvertOldConfiguration(const std::u16string& configPath,
                                      const ScrambleKey& key = OldScrambleKey());

// Version 2.0.0.0's shortcuts and files; every failure is ignored.
void RemoveOldLeftovers(const std::u16string& installDir);

}  // namespace kyt::installer
