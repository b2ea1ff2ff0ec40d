// Runs the real kyttool binary for the end-to-end suites.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kyt::kyttool::testing {

struct ToolRun {
    int exitCode = -1;  // -1 when the tool did not end normally
    std::string out;
    std::string err;
};

std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::string& bytes);

// kyttool with `args`; its standard input from `stdinPath` (/dev/null when empty), its
// output collected through files in `dir`, or written to `stdoutPath` when one is given
// (then `out` stays empty).
ToolRun RunKyttool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const std::string& stdinPath = "", const std::string& stdoutPath = "");

}  // namespace kyt::kyttool::testing
