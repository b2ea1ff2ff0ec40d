/*
 * Sets up an installed machine below a temporary root and works on it through shell commands.
 * Construction installs the product, waits for protection and then places the uninstaller under
 * test; a step that fails leaves its reason in failure_, which a test has to check before going
 * on. Later calls build a command line, run it under a time limit and turn its wait status into an
 * exit code. The output of kythost passes through one file in the root, so calls on the same
 * machine must not overlap.
 */
#include "uninstaller/tests/uninstall_machine.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "installer/tests/machine_programs.h"

namespace kyt::uninstaller::testing {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns C:\KytSoft\Guard_100001 into drives/C/KytSoft/Guard_100001: the letter is kept, the colon
// skipped. A string shorter than two characters would make substr throw.
std::string HostDirOf(const std::string& directory) {
    std::string path = "drives/" + directory.substr(0, 1);
    for (char c : directory.substr(2)) {
        path += c == '\\' ? '/' : c;
    }
    return path;
}

}  // namespace

std::string Quoted(const std::string& word) {
    return "'" + word + "'";
}

int UninstallMachine::Shell(const std::string& command) const {
    const int status = std::system(("timeout -s KILL 15 sh -c " + Quoted(command)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Double quotes, because Shell wraps the whole command in single ones.
std::string UninstallMachine::HostQuoted(const std::string& relative) const {
    return "\"" + files().root() + "/" + relative + "\"";
}

bool UninstallMachine::WaitUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last check counts a condition that came true during the final sleep.
    return done();
}

UninstallMachine::UninstallMachine(const std::string& directory)
    : directory_(directory), hostDir_(HostDirOf(directory)) {
    const installer::testing::RunResult run = machine_.Install(directory, {});
    if (run.status != 0) {
        failure_ = "installation failed: " + run.output + machine_.Traces();
        return;
    }
    if (!machine_.WaitForProtection(60)) {
        failure_ = "no protection after the installation: " + machine_.Traces();
        return;
    }
    // With an error_code a failed copy ends up in failure_ instead of throwing out of the
    // constructor.
    std::error_code error;
    std::filesystem::copy_file(KYT_UNINSTALL_PROGRAM,
                               files().root() + "/" + hostDir_ + "/Uninstall.exe",
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        failure_ = "Uninstall.exe not placed: " + error.message();
    }
}

UninstallMachine::~UninstallMachine() {
    installer::testing::KillProgramsOf(files().root());
}

Outcome UninstallMachine::Kythost(const std::vector<std::string>& args, int seconds) const {
    std::string command = "timeout -s KILL " + std::to_string(seconds) + " " +
                          Quoted(KYTHOST_PATH) + " --root " + Quoted(files().root());
    for (const std::string& arg : args) {
        command += " " + Quoted(arg);
    }
    const std::string out = files().root() + "/kythost.txt";
    Outcome outcome;
    const int status = std::system((command + " > " + Quoted(out) + " 2>&1").c_str());
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadAll(out);
    return outcome;
}

Outcome UninstallMachine::Uninstall(const std::vector<std::string>& answers) const {
    // Without answers the queue is left alone, so an answer from an earlier run that showed no box
    // can still serve.
    if (!answers.empty()) {
        std::vector<std::string> words = {"answer"};
        words.insert(words.end(), answers.begin(), answers.end());
        const Outcome queued = Kythost(words);
        if (queued.status != 0) {
            return queued;
        }
    }
    return Kythost({"run", directory_ + "\\Uninstall.exe"}, 90);
}

}  // namespace kyt::uninstaller::testing
