// Runs the real kythost binary on a machine in a temporary folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/kythost/tests/child_process.h"
#include "tools/kythost/tests/remove_tree.h"

namespace kyt::kythost::testing {

// Runs kythost as a child process and hands back what it printed and how it ended. A
// KythostMachine owns one temporary folder, and a test starts by having it run `init`, since the
// constructor makes the folder but no machine in it. Run adds the root option and passes on to
// RunWords, which sends stdout and stderr to two files in that folder, waits for the child and
// reads the files into an Outcome. Spawn takes the same kind of arguments but returns a process id
// without waiting. The destructor shuts the machine down before the folder is removed.
struct Outcome {
    // The exit code of kythost. It stays -1 if the process could not be spawned or was ended by a
    // signal.
    int status = -1;
    std::string out;
    std::string err;
};

// Copies the stream buffer until it ends and asks for no file size, so it also works on /proc
// files, which report a size of 0. A file that can't be opened gives an empty string.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KythostMachine {
  public:
    KythostMachine() {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds
        // the real folder name afterwards.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kythostXXXXXX";
        folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        root_ = folder_ + "/machine";
    }
    ~KythostMachine() {
        // Run writes its capture files into the folder, so this has to come before the removal.
        Run({"shutdown"});  // no service of a test outlives it
        kyt::testing::RemoveTree(folder_);
    }
    // A copy would shut down and remove the same folder a second time.
    KythostMachine(const KythostMachine&) = delete;
    KythostMachine& operator=(const KythostMachine&) = delete;

    const std::string& root() const { return root_; }
    const std::string& folder() const { return folder_; }

    // kythost --root ROOT ARGS..., stdout and stderr captured.
    Outcome Run(const std::vector<std::string>& args) const {
        std::vector<std::string> words = {"--root", root_};
        words.insert(words.end(), args.begin(), args.end());
        return RunWords(words);
    }

    // kythost WORDS... (no --root added), stdin from `stdinPath` if given.
    Outcome RunWords(std::vector<std::string> words, const std::string& stdinPath = "") const {
        words.insert(words.begin(), KYTHOST_PATH);
        // These pointers lead into `words`, so `words` must not change from here until the spawn
        // is done.
        std::vector<char*> argv = Argv(words);
        const std::string out = folder_ + "/out.txt";
        const std::string err = folder_ + "/err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Without a path the child inherits the test's own stdin. Opening for reading and writing
        // lets a terminal given here take output through descriptor 0 as well.
        if (!stdinPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDWR, 0);
        }
        // Each run truncates the same two files, so an Outcome holds the text of one run, and two
        // runs on one machine must not overlap.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        Outcome outcome;
        pid_t pid = 0;
        // posix_spawn returns the error number itself, and 0 means that the child exists and must
        // be waited for.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read after the wait, when kythost has written all its own output.
        outcome.out = ReadAll(out);
        outcome.err = ReadAll(err);
        return outcome;
    }

    // Starts kythost in the background, its stdout going to `outFile`; the caller ends it.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& outFile) const {
        std::vector<std::string> words = Words(args);
        std::vector<char*> argv = Argv(words);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Stdin and stderr are not redirected, so the child shares those of the test.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            // The id is unspecified after a failed spawn, so -1 is set again for the caller to
            // test.
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Copies a host program onto drive C: as `windowsName` below C:\KytTest.
    std::string InstallProgram(const std::string& hostProgram, const std::string& file) const {
        // The host folder ROOT/drives/C/KytTest is what programs on the machine see as C:\KytTest,
        // and the returned path is in that second form.
        const std::string folder = root_ + "/drives/C/KytTest";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(hostProgram, folder + "/" + file,
                                   std::filesystem::copy_options::overwrite_existing);
        return "C:\\KytTest\\" + file;
    }

    // Polls `sc query NAME` until its output holds `text` or five seconds have passed.
    bool WaitForState(const std::string& name, const std::string& text) const {
        // The limit is 100 sleeps of 50 ms. The time each `sc query` takes comes on top.
        for (int i = 0; i < 100; ++i) {
            if (Run({"sc", "query", name}).out.find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    // kythost --root ROOT ARGS...
    std::vector<std::string> Words(const std::vector<std::string>& args) const {
        std::vector<std::string> words = {KYTHOST_PATH, "--root", root_};
        words.insert(words.end(), args.begin(), args.end());
        return words;
    }
    // The null-terminated argument vector over `words`, which must outlive it.
    static std::vector<char*> Argv(std::vector<std::string>& words) {
        std::vector<char*> argv;
        // Taken by reference, since a pointer into a loop copy would dangle after each round.
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        return argv;
    }

    std::string folder_;
    std::string root_;
};

}  // namespace kyt::kythost::testing
