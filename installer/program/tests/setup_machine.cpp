/*
 * Builds a throwaway host machine and drives the installer on it by running the kythost
 * command-line program and parsing the text it prints. Commands go through Spawn, which blocks
 * until they end; only the run begun by StartSetupAndWatch stays in the background, as watcher_. A
 * successful start must come before the window calls, because it fills window_, which Ui puts into
 * its commands, and setupPid_, which SetupRunning looks up in /proc. The destructor ends processes
 * first, then unmounts, then deletes.
 */
#include "installer/program/tests/setup_machine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "installer/tests/machine_programs.h"
#include "tools/kythost/tests/child_process.h"

extern char** environ;

namespace kyt::installer::testing {
namespace {

using kythost::testing::SplitTabs;

// Runs `words` with stdout and stderr into files of `folder`; the exit status or -1.
Outcome Spawn(std::vector<std::string> words, const std::string& folder) {
    // The pointers lead into the strings of `words`, taken by value so that they are writable and
    // outlive the spawn. The null at the end marks the end of the list.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    // Both names are the same for every call and are truncated each time, so two calls on one
    // folder must not overlap. Files, unlike pipes, cannot fill up and block the child before
    // waitpid returns.
    const std::string out = folder + "/out.txt";
    const std::string err = folder + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome outcome;
    pid_t pid = 0;
    // posix_spawn does no PATH search, so the first word must be a path. It returns 0 on success;
    // otherwise the outcome keeps its -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

// Mounts below the folder (a host driver's filters) are detached lazily, whatever state
// their filter is in.
void DetachMounts(const std::string& folder) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    std::vector<std::string> points;
    // The first two fields are device and mount point; getline consumes the rest of the line.
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point.compare(0, folder.size(), folder) == 0) {
            points.push_back(point);
        }
    }
    // Last mounted goes first, since a later mount may lie on top of or inside an earlier one.
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        umount2(it->c_str(), MNT_DETACH);
    }
}

}  // namespace

// A file that cannot be opened reads as empty, which SetupRunning relies on once a process has
// left /proc.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ControlLine::Has(const std::string& state) const {
    // The added commas make only whole words match: "enabled" is found in "enabled,visible",
    // "able" is not.
    return ("," + states + ",").find("," + state + ",") != std::string::npos;
}

SetupMachine::SetupMachine(const std::vector<std::string>& initArgs, const std::string& program) {
    // mkdtemp writes the final name over the X's, so `pattern` itself becomes the folder's path.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kytsetupXXXXXX";
    folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    root_ = folder_ + "/machine";
    std::vector<std::string> init = {"init"};
    init.insert(init.end(), initArgs.begin(), initArgs.end());
    Kythost(init);
    const std::string programs = root_ + "/drives/C/KytTest";
    std::filesystem::create_directories(programs);
    std::filesystem::copy_file(program, programs + "/KytGuardSetup.exe",
                               std::filesystem::copy_options::overwrite_existing);
}

SetupMachine::~SetupMachine() {
    if (SetupRunning()) {
        kill(setupPid_, SIGKILL);
    }
    // The watcher is this process's own child, so it is also reaped here.
    if (watcher_ > 0) {
        kill(watcher_, SIGKILL);
        waitpid(watcher_, nullptr, 0);
    }
    Kythost({"shutdown"}, 60);
    KillProgramsOf(root_);
    DetachMounts(folder_);
    // Retries with 50 ms pauses, about two seconds in all, for files still held or written by
    // programs just ending. The error_code overload keeps a failed removal from throwing.
    for (int attempt = 0; attempt < 40 && std::filesystem::exists(folder_); ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string SetupMachine::HostPath(const std::string& windowsPath) const {
    // The drive letter is kept and the colon skipped; a path shorter than two characters makes
    // substr throw.
    std::string path = root_ + "/drives/" + windowsPath.substr(0, 1);
    for (char c : windowsPath.substr(2)) {
        path += c == '\\' ? '/' : c;
    }
    return path;
}

Outcome SetupMachine::Kythost(const std::vector<std::string>& args, int seconds) const {
    std::vector<std::string> words = {"/usr/bin/timeout", "-s",     "KILL", std::to_string(seconds),
                                      KYTHOST_PATH,       "--root", root_};
    words.insert(words.end(), args.begin(), args.end());
    return Spawn(words, folder_);
}

Outcome SetupMachine::Kyttool(const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"/usr/bin/timeout", "-s", "KILL", "30", KYTTOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return Spawn(words, folder_);
}

bool SetupMachine::StartSetup() {
    const Outcome started =
        Kythost({"run", "--no-wait", "--quiet", "C:\\KytTest\\KytGuardSetup.exe"});
    const std::string prefix = "process id ";
    if (started.status != 0 || started.out.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // "process id 1234" gives 1234. It is stored before the window is sought, so the destructor
    // can kill the program even if no window comes.
    setupPid_ = static_cast<pid_t>(std::stol(started.out.substr(prefix.size())));
    return FindWindow();
}

bool SetupMachine::StartSetupAndWatch() {
    std::vector<std::string> words = {
        "/usr/bin/timeout", "-s",  "KILL", "240",     KYTHOST_PATH,
        "--root",           root_, "run",  "--quiet", "C:\\KytTest\\KytGuardSetup.exe"};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const std::string out = folder_ + "/watch.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Spawned directly because Spawn would wait for the installer to end. watcher_ is the pid of
    // `timeout`, not of the installer, hence the lookup below.
    const bool spawned =
        posix_spawn(&watcher_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned || !FindWindow()) {
        return false;
    }
    // The program's pid, from its window's line: ID PID PROGRAM TITLE.
    std::istringstream lines(Kythost({"ui", "list"}).out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        if (f.size() == 4 && f[0] == window_) {
            setupPid_ = static_cast<pid_t>(std::stol(f[1]));
        }
    }
    return setupPid_ > 0;
}

std::string SetupMachine::ExitReport(double seconds) {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the watcher runs and its pid once it has ended, which
    // also reaps it.
    const bool ended =
        WaitUntil([&] { return waitpid(watcher_, &status, WNOHANG) == watcher_; }, seconds);
    if (!ended) {
        return "";
    }
    // Cleared so that the destructor does not signal a pid that may since belong to another
    // process.
    watcher_ = 0;
    const std::string out = ReadFile(folder_ + "/watch.txt");
    const std::string::size_type at = out.rfind("exit code ");
    // Cuts from the last "exit code " to the end of its line; without one, the whole output is
    // returned, so a failed comparison shows it.
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
}

bool SetupMachine::FindWindow() {
    // The inner limit of 30 s is below the outer 40 s, so kythost can give up by itself before it
    // is killed.
    const Outcome waited = Kythost({"ui", "wait", "--timeout", "30", "KytGuardSetup.exe"}, 40);
    if (waited.status != 0) {
        return false;
    }
    window_ = waited.out.substr(0, waited.out.find('\n'));
    return !window_.empty();
}

bool SetupMachine::SetupRunning() const {
    if (setupPid_ <= 0) {
        return false;
    }
    const std::string stat = ReadFile("/proc/" + std::to_string(setupPid_) + "/stat");
    // The line reads like "1234 (name) S ...". The name may hold spaces or parentheses, so the
    // last ')' is sought; the state letter stands two places on. Z, ended but not reaped, counts
    // as not running.
    const std::string::size_type close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

Outcome SetupMachine::Ui(const std::string& verb, const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"ui", verb, window_};
    words.insert(words.end(), args.begin(), args.end());
    return Kythost(words);
}

std::map<std::string, ControlLine> SetupMachine::Controls() const {
    std::map<std::string, ControlLine> controls;
    std::istringstream lines(Ui("controls").out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        // Fields are name, kind, x, y, width, height, states and text; lines with another count
        // are skipped.
        if (f.size() == 8) {
            controls[f[0]] = {
                f[1], std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), f[6],
                f[7]};
        }
    }
    return controls;
}

ControlLine SetupMachine::Control(const std::string& name) const {
    const std::map<std::string, ControlLine> controls = Controls();
    const auto it = controls.find(name);
    // An absent control comes back empty, so its text is "" and Has is false.
    return it == controls.end() ? ControlLine{} : it->second;
}

bool SetupMachine::WaitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    // `done` is tested before the clock, so it runs at least once even with 0 seconds. A slow call
    // is not interrupted and can overrun the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string SetupMachine::Boxes() const {
    return Kythost({"boxes"}).out;
}

}  // namespace kyt::installer::testing
