#include "platform/host/dialogs/terminal_prompt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/base/fd_io.h"

namespace kyt::os::host {
namespace {

struct Terminal {
    int in = -1;
    int out = -1;
};

// Only a character device under /dev is opened: a FIFO or file named by the variable is no
// terminal, and opening a FIFO would block. O_NOCTTY: asking must not make it our controlling one.
int OpenNamedTerminal() {
    const char* name = std::getenv(kTerminalVariable);
    struct stat st {};
    if (name == nullptr || std::strncmp(name, "/dev/", 5) != 0 || ::stat(name, &st) != 0 ||
        !S_ISCHR(st.st_mode)) {
        return -1;
    }
    int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::isatty(fd) != 1) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

const Terminal& TheTerminal() {
    static const Terminal terminal = [] {
        if (::isatty(STDIN_FILENO) == 1) {
            return Terminal{STDIN_FILENO, STDERR_FILENO};
        }
        const int fd = OpenNamedTerminal();
        return Terminal{fd, fd};
    }();
    return terminal;
}

}  // namespace

bool HasTerminal() {
    return TheTerminal().in >= 0;
}

bool AskLine(const std::string& prompt, std::string& line) {
    const Terminal& terminal = TheTerminal();
    line.clear();
    if (terminal.in < 0) {
        return false;
    }
    kyt::host::WriteAll(terminal.out, prompt);
    for (char c = 0;;) {
        const ssize_t got = ::read(terminal.in, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return !line.empty();
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line += c;
    }
}

}  // namespace kyt::os::host
