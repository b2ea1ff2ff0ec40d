// Conversion of version 2.0.0.0's config.db (scrambled, tasks between "<Data>" and
// "</Data>" separated by "|||", prohibitions and allowances as bit masks) into the current
// stored form, and removal of that version's leftover files and shortcuts.
#pragma once

#include <string>
#include <string_view>

#include "installer/existing/old_scramble.h"

namespace kyt::installer {

// The current document for an old (descrambled) document: the installer's settings and
// one task per old task.
std::string ConvertOldDocument(std::string_view oldDocument);

// Reads, descrambles, converts, enciphers and writes the file back as a whole. False when
// the file is empty or unreadable, descrambles to nothing, or cannot be written.
bool ConvertOldConfiguration(const std::u16string& configPath,
                             const ScrambleKey& key = OldScrambleKey());

// Version 2.0.0.0's shortcuts and files; every failure is ignored.
void RemoveOldLeftovers(const std::u16string& installDir);

}  // namespace kyt::installer
