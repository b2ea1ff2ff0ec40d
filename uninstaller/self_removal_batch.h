// The batch file that removes the uninstaller's program file once its process has ended,
// then itself. It is written anew as "Uninstall.BAT" in the installation folder, which
// only administrators can write: whatever lay there before is not run.
#pragma once

#include <string>

namespace kyt::uninstaller {

// Tries before the batch gives up on a program file it cannot delete; a pause of about
// a second (ping's second echo) lies between two tries.
inline constexpr int kSelfRemovalTries = 60;

// The lines for the program file `programPath` (system ANSI code page bytes). Percent
// signs are doubled so that cmd reads them as part of the path.
std::string SelfRemovalBatchText(const std::string& programPath);

// Deletes whatever is at `batchPath`, then creates the file new with the lines for the
// program file `programPath`. False, and nothing to run, when no new file could be made
// there (one that cannot be deleted stays as it was), or when the program's path has no
// exact ANSI form (a '?' would be a wildcard to del).
bool WriteSelfRemovalBatch(const std::u16string& batchPath, const std::u16string& programPath);

}  // namespace kyt::uninstaller
