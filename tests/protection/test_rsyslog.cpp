#include "tests/protection/test_rsyslog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace kyt::protection::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Configuration(const std::string& folder) {
    return "global(workDirectory=\"" + folder +
           "\")\n"
           "module(load=\"imuxsock\" SysSock.Use=\"off\")\n"
           "input(type=\"imuxsock\" Socket=\"" +
           folder +
           "/log.sock\")\n"
           "module(load=\"mmjsonparse\")\n"
           "template(name=\"raw\" type=\"string\" string=\"%syslogfacility-text%."
           "%syslogseverity-text% %programname% %msg%\\n\")\n"
           "template(name=\"fields\" type=\"string\" string=\"%$!event% %$!verdict% %$!pid% "
           "%$!path% %$!account%\\n\")\n"
           "if $programname == \"KytGuard\" then {\n"
           "  action(type=\"omfile\" file=\"" +
           folder +
           "/raw.log\" template=\"raw\")\n"
           "  action(type=\"mmjsonparse\")\n"
           "  if $parsesuccess == \"OK\" then action(type=\"omfile\" file=\"" +
           folder + "/fields.log\" template=\"fields\")\n}\n";
}

// Polls `done` every 50 ms, `seconds` at most.
template <class Done>
bool WaitFor(double seconds, Done done) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

TestRsyslog::TestRsyslog(std::string folder) : folder_(std::move(folder)) {}

TestRsyslog::~TestRsyslog() {
    Stop();
}

bool TestRsyslog::Start() {
    const std::string config = folder_ + "/rsyslog.conf";
    std::ofstream(config) << Configuration(folder_);
    const std::string pidFile = folder_ + "/rsyslogd.pid";
    std::vector<std::string> words = {"rsyslogd", "-n", "-f", config, "-i", pidFile};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const std::string output = folder_ + "/rsyslogd.out";
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    struct stat socket {};
    const std::string path = SocketPath();
    WaitFor(10, [&] {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;  // ended: reaped, nothing left to stop
        }
        return pid_ < 0 || stat(path.c_str(), &socket) == 0;
    });
    if (pid_ < 0 || stat(path.c_str(), &socket) != 0) {
        error_ = "rsyslogd made no socket: " + ReadFile(output);
        return false;
    }
    return true;
}

void TestRsyslog::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    if (!WaitFor(10, [this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

std::string TestRsyslog::Raw() const {
    return ReadFile(folder_ + "/raw.log");
}

std::string TestRsyslog::Fields() const {
    return ReadFile(folder_ + "/fields.log");
}

}  // namespace kyt::protection::testing
