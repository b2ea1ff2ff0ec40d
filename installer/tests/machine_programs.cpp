/*
 * Scans the process table and sends SIGKILL to the processes whose environment names the given
 * machine root, passing over the calling process.
 */
#include "installer/tests/machine_programs.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kyt::installer::testing {

void KillProgramsOf(const std::string& root) {
    // Entries of /proc/PID/environ end in a zero; one in front lets the match start an entry.
    const std::string zero(1, '\0');
    // The closing zero makes the value match whole: a root of /tmp/m1 does not hit a process of
    // /tmp/m10.
    const std::string mark = zero + "KYT_HOST_ROOT=" + root + zero;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes, which also keeps stol below from throwing on other
        // entries.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::ostringstream environment;
        environment << zero << in.rdbuf();
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid != getpid() && environment.str().find(mark) != std::string::npos) {
            kill(pid, SIGKILL);
        }
    }
}

}  // namespace kyt::installer::testing
