// Runs the lines of one scenario against a machine.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>

#include "tools/scenario/scenario_machine.h"

namespace kyt::tool::scenario {

// baseDir is where relative rules files are found; program names the tool in
// the messages of a machine that breaks. Returns the exit status: 0 once the
// lines were read (error lines included), 1 when the machine cannot start or
// breaks (a driver fault, a model violation, something left at the end).
int RunLines(std::istream& in, const std::filesystem::path& baseDir, std::ostream& out,
             std::ostream& err, Machine& machine, const char* program);

}  // namespace kyt::tool::scenario
