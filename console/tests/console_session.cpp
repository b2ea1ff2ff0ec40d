/*
 * Runs the console program on a test machine and turns the text output of kythost into values a
 * test can compare. Start launches the program and records its window and pid, which Ui, Read and
 * Running then depend on, so it comes first. Window commands go through Ui to Kythost, which runs
 * one process per call; Read parses the controls listing into a map, and WaitFor repeats Read
 * until a condition holds. TextOf and RowOf look things up in such a map without touching the
 * window again.
 */
#include "console/tests/console_session.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace kyt::console::testing {
namespace {

using kythost::testing::SplitTabs;
using kythost::testing::WaitOrKill;
using protection::testing::kInstallHost;
using protection::testing::ReadAll;

}  // namespace

ConsoleSession::ConsoleSession() {
    const std::string folder = machine_.Host(kInstallHost);
    std::filesystem::copy_file(KYT_CONSOLE_PROGRAM, folder + "/KytGuard.exe",
                               std::filesystem::copy_options::overwrite_existing);
}

// The console is killed first, since its end is what the watcher waits for. After a successful
// ExitReport watcher_ is 0, so the same child is not waited for twice.
ConsoleSession::~ConsoleSession() {
    if (Running()) {
        kill(pid_, SIGKILL);
    }
    if (watcher_ > 0) {
        WaitOrKill(watcher_, 10);
    }
}

// The temporary stream closes at the end of the statement, so the file is complete on return.
// Empty input still leaves an existing file of zero length, unlike RemoveConfig.
void ConsoleSession::WriteConfigBytes(const std::string& bytes) const {
    std::ofstream(machine_.Host(kInstallHost) + "/config.db", std::ios::binary) << bytes;
}

void ConsoleSession::RemoveConfig() const {
    std::filesystem::remove(machine_.Host(kInstallHost) + "/config.db");
}

Outcome ConsoleSession::Kythost(const std::vector<std::string>& args, int seconds) const {
    // The counter gives each call its own output file; it is mutable so that const readers can
    // call this.
    const std::string out = machine_.machine().folder() + "/ui" + std::to_string(++calls_) + ".txt";
    Outcome outcome;
    const pid_t pid = machine_.machine().Spawn(args, out);
    if (pid > 0) {
        outcome.status = WaitOrKill(pid, seconds);
    }
    outcome.out = ReadAll(out);
    std::filesystem::remove(out);
    return outcome;
}

bool ConsoleSession::Start() {
    watcher_ = machine_.machine().Spawn({"run", "--quiet", "C:\\KytSoft\\Guard\\KytGuard.exe"},
                                        machine_.machine().folder() + "/watch.txt");
    const Outcome waited = Kythost({"ui", "wait", "--timeout", "30", "KytGuard.exe"}, 40);
    window_ = waited.status == 0 ? waited.out.substr(0, waited.out.find('\n')) : "";
    // The program's pid from its window's line: ID PID PROGRAM TITLE.
    std::istringstream lines(Kythost({"ui", "list"}).out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        // Matches the window's ID and not the program name, so another window's line cannot supply
        // the pid.
        if (f.size() == 4 && f[0] == window_) {
            pid_ = static_cast<pid_t>(std::stol(f[1]));
        }
    }
    return !window_.empty() && pid_ > 0;
}

bool ConsoleSession::Running() const {
    if (pid_ <= 0) {
        return false;
    }
    const std::string stat = ReadAll("/proc/" + std::to_string(pid_) + "/stat");
    // The line reads like "812 (KytGuard.exe) S 1 ...". The name may itself hold spaces or
    // parentheses, so the last ")" is sought and the state letter stands two places after it. Z is
    // a process that has ended but is not yet reaped, which counts as not running.
    const std::string::size_type close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::string ConsoleSession::ExitReport(int seconds) {
    if (watcher_ <= 0 || WaitOrKill(watcher_, seconds) < 0) {
        return "";
    }
    watcher_ = 0;
    const std::string out = ReadAll(machine_.machine().folder() + "/watch.txt");
    const std::string::size_type at = out.rfind("exit code ");
    // Without an "exit code" line the whole output is returned, so a failed comparison shows what
    // the watcher wrote.
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
}

Outcome ConsoleSession::Ui(const std::string& verb, const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"ui", verb, window_};
    words.insert(words.end(), args.begin(), args.end());
    return Kythost(words);
}

Controls ConsoleSession::Read() const {
    Controls controls;
    std::istringstream lines(Ui("controls").out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        // A control's line has eight tab-separated fields, of which the name, kind, states and
        // text are kept; lines of another shape are skipped.
        if (f.size() == 8) {
            controls[f[0]] = {f[1], f[6], f[7]};
        }
    }
    return controls;
}

Controls ConsoleSession::WaitFor(const std::function<bool(const Controls&)>& done,
                                 double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    Controls controls = Read();
    // The condition is tested at least once, and on a timeout the last reading is returned
    // unsatisfied, so callers check it again themselves.
    while (!done(controls) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        controls = Read();
    }
    return controls;
}

std::string TextOf(const Controls& controls, const std::string& name) {
    const auto it = controls.find(name);
    return it == controls.end() ? "" : it->second.text;
}

std::vector<std::string> RowOf(const Controls& controls, const std::string& list, int row) {
    const auto it = controls.find(list + "." + std::to_string(row));
    if (it == controls.end()) {
        return {};
    }
    // Cells are joined by " | ", which no Windows path holds.
    std::vector<std::string> cells;
    const std::string& text = it->second.text;
    // For "1 | X" the first bar is at 1, giving the cell "1", and the search goes on from 4 to
    // give "X". Empty text yields one empty cell, so an empty result means that the row is absent.
    for (std::size_t from = 0;;) {
        const std::size_t bar = text.find(" | ", from);
        cells.push_back(
            text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) {
            return cells;
        }
        from = bar + 3;
    }
}

std::vector<std::string> RowOf(const Controls& controls, int row) {
    return RowOf(controls, "TaskList", row);
}

}  // namespace kyt::console::testing
