/*
 * Starts the kyttool binary as a child process, waits for it to end and returns its exit code with
 * the text it wrote; two helpers read and write whole files as raw bytes. The child writes to
 * files that are read back only after the wait, so long output cannot stall it on a full pipe.
 * Runs that share a directory also share these files and must not overlap.
 */
#include "tools/kyttool/tests/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace kyt::kyttool::testing {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a test starts the tool on it.
    std::ofstream(path, std::ios::binary) << bytes;
}

ToolRun RunKyttool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const std::string& stdinPath, const std::string& stdoutPath) {
    const std::string in = stdinPath.empty() ? "/dev/null" : stdinPath;
    const std::string out = stdoutPath.empty() ? (dir / "stdout").string() : stdoutPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // Truncation keeps the output of an earlier run in the same directory from showing up behind a
    // shorter one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(KYTTOOL_PATH)};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, KYTTOOL_PATH, &actions, nullptr, argv.data(), environ) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = stdoutPath.empty() ? ReadAll(dir / "stdout") : "";
    run.err = ReadAll(dir / "stderr");
    return run;
}

}  // namespace kyt::kyttool::testing
