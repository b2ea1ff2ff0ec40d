// Starting a program of the host machine as a real process "in a new console": its own
// session, stdin from /dev/null, stdout and stderr to the console's log (or /dev/null),
// no handle of the caller inherited. A small console host process ("conhost.exe") stays
// as the program's parent, records its exit code in the machine's process table and then
// reaps it, so every holder of a handle can read the code, as on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/process/process_handle.h"

namespace kyt::host {

struct LaunchSpec {
    std::string program;                   // host executable that runs
    std::vector<std::string> arguments;    // argv[1...]
    std::vector<std::string> environment;  // "NAME=value"; used only when replaceEnvironment
    bool replaceEnvironment = false;       // else the caller's environment is inherited
    std::string workingDirectory;          // host folder; empty keeps the caller's
    std::string consoleLog;                // host file the console's output is appended to
    std::u16string windowsImage;           // Windows image path shown in snapshots
    std::string hostImage;                 // host file of that image (IsImageInUse)
};

struct LaunchResult {
    uint32_t error = 0;  // Windows error: 2 no such program, 5 not executable, 193 bad format
    ProcessHandle process;
};

LaunchResult StartProgram(const std::string& root, const LaunchSpec& spec);

}  // namespace kyt::host
