// The batch file that removes the uninstaller's program file once its process has ended,
// then itself. It is appended to "Uninstall.BAT" beside the program.
#pragma once

#include <string>

namespace kyt::uninstaller {

// The seven lines for the program file `programPath` (system ANSI code page bytes).
// Percent signs are doubled so that cmd reads them as part of the path.
std::string SelfRemovalBatchText(const std::string& programPath);

// Appends the lines to `batchPath` (created when missing) for the program file
// `programPath`. Nothing is written when the file cannot be opened, or when the program's
// path has no exact ANSI form (a '?' would be a wildcard to del).
void WriteSelfRemovalBatch(const std::u16string& batchPath, const std::u16string& programPath);

}  // namespace kyt::uninstaller
