// Runs a batch file the way cmd.exe runs the uninstaller's self-removal script. Paths are
// Windows paths; the caller maps them to host paths and does the file operations, so the
// host machine's rules (drives, a running program's image cannot be deleted) apply.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/batch/batch_program.h"

namespace kyt::host {

struct BatchHost {
    // Windows path -> host path; nothing when the path lies on no drive of the machine.
    std::function<std::optional<std::string>(const std::u16string& windowsPath)> resolve;
    std::function<bool(const std::string& hostPath)> exists;
    // Deletes a file: 0, or the Windows error (5 for a running program's image). force is
    // del's /f, which also deletes read-only files.
    std::function<uint32_t(const std::string& hostPath, bool force)> remove;
    // The console's text; every message ends with CR LF. May be empty.
    std::function<void(std::u16string_view text)> output;
    // Asked before every line; true ends the run. May be empty. Windows has no such
    // limit: a loop runs until its condition ends it.
    std::function<bool()> cancelled;
    // ping's wait between its echoes. May be empty: no wait.
    std::function<void(uint32_t milliseconds)> pause;
};

enum class BatchEnd {
    Completed,      // ran off the end, or goto :eof
    BatchFileGone,  // the batch deleted itself: "The batch file cannot be found."
    LabelMissing,
    SyntaxError,
    Cancelled,
    CannotRead,  // RunBatchFile only: the file is not there
};

BatchEnd RunBatchProgram(BatchProgram& program, const BatchInvocation& invocation,
                         const BatchHost& host);
BatchEnd RunBatchScript(std::string_view scriptAnsi, const BatchInvocation& invocation,
                        const BatchHost& host);
// Reads invocation.batchPath through host.resolve and runs it.
BatchEnd RunBatchFile(const BatchInvocation& invocation, const BatchHost& host);

}  // namespace kyt::host
