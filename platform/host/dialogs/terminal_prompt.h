// Questions to the person at the terminal, for the host's dialogs.
//
// The terminal is standard input when that is one; else the one named by
// $KYT_HOST_TERMINAL (set by `kythost run` started from a terminal, since a program of
// the machine runs in a new console whose input is /dev/null), when it is a terminal.
#pragma once

#include <string>

namespace kyt::os::host {

// The variable through which `kythost run` hands its terminal to the program.
inline constexpr char kTerminalVariable[] = "KYT_HOST_TERMINAL";

// True when there is a terminal to ask at (someone can answer).
bool HasTerminal();
// Writes `prompt` to that terminal (standard error when standard input is the terminal)
// and reads one line (UTF-8, line end removed); false at the end of input.
bool AskLine(const std::string& prompt, std::string& line);

}  // namespace kyt::os::host
