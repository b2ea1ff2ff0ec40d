// Small helpers of the suites that run the host machine's programs as children: a wait
// with a time limit, a run with its output captured, and the fields of one line of
// `kythost ui`.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kyt::kythost::testing {

// Waits up to `seconds` for the child; kills it at the limit. Its exit status, else -1.
inline int WaitOrKill(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct CapturedRun {
    int exit = -1;  // the exit status, -1 when it did not start, was killed or timed out
    std::string out;
    std::string err;
};

// Runs words[0] with the rest as its arguments, `input` as its standard input, in `cwd`
// (empty: this process's folder), for at most `seconds`; what it printed, through files
// so that a large output never blocks it.
inline CapturedRun RunCaptured(std::vector<std::string> words, const std::string& input,
                               const std::string& cwd = {}, int seconds = 120) {
    namespace fs = std::filesystem;
    CapturedRun run;
    std::string pattern = (fs::temp_directory_path() / "kyt-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return run;
    const fs::path io(pattern);
    const std::string in = (io / "in").string(), out = (io / "out").string(),
                      err = (io / "err").string();
    std::ofstream(in, std::ios::binary) << input;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        run.exit = WaitOrKill(pid, seconds);
    posix_spawn_file_actions_destroy(&actions);
    for (auto [path, text] : {std::pair{&out, &run.out}, std::pair{&err, &run.err}}) {
        std::ifstream file(*path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        *text = bytes.str();
    }
    std::error_code ec;
    fs::remove_all(io, ec);
    return run;
}

// The tab-separated fields of one line of `kythost ui` (a last empty field kept).
inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

}  // namespace kyt::kythost::testing
