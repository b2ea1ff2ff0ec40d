// The host machine has no browser of its own: the page goes to the desktop's (xdg-open),
// and only when the window is on a display a person looks at.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/text.h"
#include "installer/window/licence_page.h"

extern char** environ;

namespace kyt::installer {

void OpenLicencePage(const std::u16string& address) {
    if (std::getenv("DISPLAY") == nullptr) {
        return;
    }
    // A shell that leaves xdg-open running behind it: some desktops' xdg-open waits for the
    // browser, and the window must not. The address is an argument, never shell text.
    std::string url = WideToUtf8(address);
    char program[] = "/bin/sh";
    char dashC[] = "-c";
    char script[] = "xdg-open \"$1\" >/dev/null 2>&1 &";
    char name[] = "sh";
    char* argv[] = {program, dashC, script, name, url.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0) {
        waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace kyt::installer
