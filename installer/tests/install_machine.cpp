/*
 * Runs the installer's worker in a child process against a temporary machine and then inspects
 * what it left behind. An installation queues the message box answers, spawns the runner with
 * KYT_HOST_ROOT naming the machine, waits for it under a limit and collects its output. Boxes,
 * traces and output come back through files below machine_.root(). The waits share one polling
 * loop, and writes to the drives are tried by shell commands instead of being opened here.
 */
#include "installer/tests/install_machine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/service_control.h"
#include "platform/host/debug/debug_channel.h"
#include "platform/host/dialogs/answer_queue.h"
#include "platform/host/scm/machine_power.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tools/kythost/tests/child_process.h"

extern char** environ;

namespace kyt::installer::testing {
namespace {

constexpr int kRunnerLimit = 180;  // seconds

// Tests the condition about every 100 ms and once more after the deadline, so a limit of 0 still
// gives one real test. The clock is read only between tests: a condition that blocks, such as a
// probe of up to 15 seconds, can run past the limit.
template <class Condition>
bool Eventually(double seconds, const Condition& condition) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

}  // namespace

InstallMachine::InstallMachine(const os::host::MachineOptions& options) : machine_(options) {}

// Shutdown comes first, so that programs can end before their drives go. MNT_DETACH takes even a
// busy mount out of the tree at once; the result is ignored because a drive that is not mounted
// just fails.
InstallMachine::~InstallMachine() {
    hostscm::ShutdownMachine(machine_.root(), 20000);
    // Never leave a drive mounted, whatever the driver did.
    for (char letter : {'C', 'D'}) {
        umount2(machine_.drive(letter).c_str(), MNT_DETACH);
    }
}

RunResult InstallMachine::Install(const std::string& directory,
                                  const std::vector<std::string>& answers, bool desktopShortcut,
                                  const std::string& fault) const {
    std::vector<os::host::QueuedAnswer> queued;
    for (const std::string& word : answers) {
        os::host::QueuedAnswer answer;
        os::host::ParseQueuedAnswer(word, answer);
        queued.push_back(answer);
    }
    os::host::QueueAnswers(machine_.root() + "/msgbox", queued);
    const std::string out = machine_.root() + "/runner.txt";
    std::vector<std::string> words = {KYT_INSTALLER_RUNNER, directory};
    if (!desktopShortcut) {
        words.push_back("nodesktop");
    }
    if (!fault.empty()) {
        words.push_back("fail=" + fault);
    }
    // argv points into the strings of words, and envp below into those of environment, so neither
    // vector may grow once its pointers are taken.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"KYT_HOST_ROOT=" + machine_.root()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An inherited KYT_HOST_ROOT is dropped, so the child sees just the entry put in above.
        // rfind from position 0 matches only at the start: KYT_HOST_ROOT=/x is left out,
        // MY_KYT_HOST_ROOT=/x is kept.
        if (std::string(*entry).rfind("KYT_HOST_ROOT=", 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the opening of descriptor 1: both streams then share one open file and one
    // offset, so they do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    RunResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        result.status = kythost::testing::WaitOrKill(pid, kRunnerLimit);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.output = machine_.Get("runner.txt");
    return result;
}

std::string InstallMachine::Traces() const {
    std::string all;
    for (const os::host::DebugRecord& record :
         os::host::ReadDebugChannel(machine_.root() + "/debug.log")) {
        all += record.program + ": " + record.text + "\n";
    }
    return all;
}

std::vector<os::host::BoxRecord> InstallMachine::Boxes() const {
    return os::host::ReadBoxRecords(machine_.root() + "/msgbox");
}

bool InstallMachine::WaitForTrace(const std::string& text, double seconds) const {
    return Eventually(seconds, [&] { return Traces().find(text) != std::string::npos; });
}

std::uint32_t InstallMachine::ServiceState(const std::string& name) const {
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    os::ServiceStatus status;
    // Opening the service needs the manager's handle and the query needs the service's, so ||
    // stops at the first failure. 0 is free to mean failure because Windows numbers its service
    // states from 1.
    if (os::Services().OpenManagerA({}, os::kScManagerAllAccess, manager.out()) != 0 ||
        os::Services().OpenA(manager.get(), name, os::kServiceAllAccess, service.out()) != 0 ||
        os::Services().QueryStatus(service.get(), status) != 0) {
        return 0;
    }
    return status.currentState;
}

bool InstallMachine::WaitForProtection(double seconds) const {
    const std::string marker = machine_.drive('D') + "/kytTamperProofDriver.txt";
    // A refused write makes the redirection fail and the shell end with a nonzero status. Until
    // then each try rewrites the marker file. The path stands unquoted in the command, so the root
    // must hold no spaces.
    const std::string probe = "timeout -s KILL 15 sh -c 'echo x > " + marker + "' 2>/dev/null";
    return Eventually(seconds, [&] { return std::system(probe.c_str()) != 0; });
}

bool InstallMachine::WaitForGoodStart(double seconds) const {
    const std::string probe = "timeout -s KILL 15 grep -q SYSOK=1 \"" + machine_.root() +
                              "/drives/C/Windows/KytGuard.db\"";
    return Eventually(seconds, [&] { return std::system(probe.c_str()) == 0; });
}

bool InstallMachine::WaitForRefusedWrite(const std::string& relative, double seconds) const {
    const std::string probe = "timeout -s KILL 15 sh -c 'echo x >> \"" + machine_.root() + "/" +
                              relative + "\"' 2>/dev/null";
    return Eventually(seconds, [&] { return std::system(probe.c_str()) != 0; });
}

bool InstallMachine::Mounted() const {
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        // The mount point is the second field, so the leading space ties the match to its start.
        // Reading this list does not touch the drives themselves.
        if (line.find(" " + machine_.root() + "/drives/") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The service must report stopped, while the driver need only not be running, so a state of 0
// passes for it. The driver is told to stop even when the service ran out of time; the mounts are
// waited for only after both succeeded.
bool InstallMachine::StopProduct() const {
    StopServiceByName("KytGdSvc");
    const bool service =
        Eventually(40, [&] { return ServiceState("KytGdSvc") == os::kServiceStopped; });
    StopServiceByName("KytGuard");
    const bool driver =
        Eventually(20, [&] { return ServiceState("KytGuard") != os::kServiceRunning; });
    return service && driver && Eventually(20, [&] { return !Mounted(); });
}

std::optional<std::u16string> InstallMachine::Text(const std::u16string& key,
                                                   const std::u16string& value,
                                                   std::uint32_t view) const {
    os::ScopedRegKey opened;
    char16_t data[1024] = {};
    // One char16_t is held back: of the 2048 bytes QueryValue is offered 2046, and the zeroed last
    // unit ends the text even when the stored value has no terminator.
    std::uint32_t size = sizeof data - sizeof(char16_t);
    std::uint32_t type = 0;
    if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, key, os::kKeyRead | view,
                                     opened.out()) != 0 ||
        os::SystemRegistry().QueryValue(opened.get(), value, &type, data, &size) != 0 ||
        (type != os::kRegSz && type != os::kRegExpandSz && type != os::kRegMultiSz)) {
        return std::nullopt;
    }
    // Ends at the first zero, so a multi-string value gives only its first string.
    return std::u16string(data);
}

std::optional<std::uint32_t> InstallMachine::Number(const std::u16string& key,
                                                    const std::u16string& value) const {
    os::ScopedRegKey opened;
    std::uint32_t data = 0;
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, key, os::kKeyRead, opened.out()) != 0 ||
        os::SystemRegistry().QueryValue(opened.get(), value, &type, &data, &size) != 0 ||
        type != os::kRegDword) {
        return std::nullopt;
    }
    return data;
}

}  // namespace kyt::installer::testing
