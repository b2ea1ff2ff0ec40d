// A small "driver" program for the manager's end-to-end tests; its file name picks what it
// does: "...Fail..." fails its load with 557, "...Stubborn..." loads without an unload
// routine, any other loads, unloads at SIGTERM and ends. It writes "load NAME" and
// "unload NAME" lines to <root>/events.log.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/scm/driver_client.h"

namespace {

using namespace kyt::hostscm;

void Event(const std::string& text) {
    const char* root = std::getenv("KYT_HOST_ROOT");
    const std::string line = text + "\n";
    const int fd = open((std::string(root != nullptr ? root : ".") + "/events.log").c_str(),
                        O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t ignored = write(fd, line.data(), line.size());
        close(fd);
    }
}

}  // namespace

int main(int, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    const std::string name = slash != nullptr ? slash + 1 : argv[0];
    if (name.find("Fail") != std::string::npos) {
        return ReportDriverLoadFailed(557) == kOk ? 1 : 63;
    }
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // Blocked, SIGTERM waits for sigwait; the stubborn driver never takes it.
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const bool stubborn = name.find("Stubborn") != std::string::npos;
    if (ReportDriverLoaded(!stubborn) != kOk) {
        return 63;
    }
    Event("load " + name);
    if (stubborn) {
        while (true) {
            pause();
        }
    }
    int received = 0;
    sigwait(&term, &received);
    Event("unload " + name);
    return 0;
}
