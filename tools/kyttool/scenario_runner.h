// Runs the lines of one scenario against a fresh driver core.
#pragma once

#include <filesystem>
#include <istream>

#include "tools/kyttool/commands.h"

namespace kyt::tool::scenario {

// baseDir is where relative rules files are found. Returns the exit status: 0
// once the lines were read (error lines included), 1 when the core cannot start.
int RunLines(std::istream& in, const std::filesystem::path& baseDir, Io& io);

}  // namespace kyt::tool::scenario
