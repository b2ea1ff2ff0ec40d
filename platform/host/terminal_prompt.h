// Questions to the person at the terminal, for the host's dialogs.
#pragma once

#include <string>

namespace kyt::os::host {

// True when standard input is a terminal (someone can answer).
bool StdinIsTerminal();
// Writes `prompt` to standard error and reads one line (UTF-8, line end removed)
// from standard input; false at the end of input.
bool AskLine(const std::string& prompt, std::string& line);

}  // namespace kyt::os::host
