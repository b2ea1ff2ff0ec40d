// Runs a program of the tests to its end: standard input /dev/null or a given
// descriptor, standard output captured.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kyt::testing {

struct Running {
    pid_t pid = -1;
    int output = -1;
};

// `input`: the descriptor to give the program as standard input; -1 for /dev/null.
inline Running StartProgram(const std::vector<std::string>& args, int input = -1) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input >= 0 ? input : ::open("/dev/null", O_RDONLY), 0);
        ::dup2(pipeFds[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// The program's output; `code` its exit code (-1 when it did not exit).
inline std::string FinishProgram(const Running& running, int& code) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(running.output, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(running.output);
    int status = 0;
    code = ::waitpid(running.pid, &status, 0) == running.pid && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : -1;
    return out;
}

}  // namespace kyt::testing
