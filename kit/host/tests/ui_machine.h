// A host machine in a temporary folder with the test skin beside it, the test window
// program started on it and `kythost ui` run against it — real processes, each call under a
// time limit, and whatever was started ended in TearDown even when a test failed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/tests/test_skin.h"
#include "platform/host/machine/machine.h"
#include "tools/kythost/tests/child_process.h"

namespace kyt::kit::host::testing {

struct Outcome {
    int status = -1;  // -1: killed at the time limit
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using kythost::testing::WaitOrKill;

class UiMachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytuieXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        root_ = folder_ + "/machine";
        ASSERT_EQ(os::host::CreateMachine(root_, {}), 0u);
        skin_ = folder_ + "/skin.zip";
        std::ofstream(skin_, std::ios::binary) << TestSkinZip();
        env_["KYT_HOST_ROOT"] = root_;
        env_.erase("DISPLAY");  // off-screen unless a test gives it a display
    }

    void TearDown() override {
        for (pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(folder_);
    }

    // Starts the test window program; the caller may end it, TearDown does otherwise.
    pid_t StartWindow() {
        const pid_t pid = Spawn({KYT_TEST_WINDOW, skin_}, folder_ + "/window.log");
        if (pid > 0) {
            started_.push_back(pid);
        }
        return pid;
    }

    // The window program's exit status once it ended (within `seconds`, else killed: -1).
    int WaitForExit(pid_t pid, int seconds) {
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        return WaitOrKill(pid, seconds);
    }

    // kythost --root ROOT ui WORDS..., within `seconds`.
    Outcome Ui(std::vector<std::string> words, int seconds = 40) {
        words.insert(words.begin(), {KYTHOST_PATH, "--root", root_, "ui"});
        Outcome outcome;
        const pid_t pid = Spawn(words, folder_ + "/out.txt", folder_ + "/err.txt");
        outcome.status = pid > 0 ? WaitOrKill(pid, seconds) : -1;
        outcome.out = ReadFile(folder_ + "/out.txt");
        outcome.err = ReadFile(folder_ + "/err.txt");
        return outcome;
    }

    // The id `ui wait` prints for the test program's window.
    std::string WaitForWindow() {
        Outcome waited = Ui({"wait", "--timeout", "20", "KytTestWindow.exe"});
        EXPECT_EQ(waited.status, 0) << waited.err << ReadFile(folder_ + "/window.log");
        if (!waited.out.empty() && waited.out.back() == '\n') {
            waited.out.pop_back();
        }
        return waited.out;
    }

    // The controls' lines by name.
    std::map<std::string, std::string> Controls(const std::string& id) {
        std::map<std::string, std::string> lines;
        std::istringstream in(Ui({"controls", id}).out);
        for (std::string line; std::getline(in, line);) {
            lines[line.substr(0, line.find('\t'))] = line;
        }
        return lines;
    }

    // The last field (the text) of a control's line, polled until it is `text`.
    bool WaitForText(const std::string& id, const std::string& name, const std::string& text) {
        for (int i = 0; i < 200; ++i) {  // ten seconds: the machine may be busy
            const std::string line = Controls(id)[name];
            if (line.substr(line.rfind('\t') + 1) == text) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    pid_t Spawn(const std::vector<std::string>& words, const std::string& out,
                const std::string& err = "") {
        std::vector<std::string> args = words;
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envText;
        for (const auto& [key, value] : env_) {
            envText.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, (err.empty() ? out : err).c_str(),
                                         O_WRONLY | O_CREAT | (err.empty() ? O_APPEND : O_TRUNC),
                                         0644);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static std::map<std::string, std::string> Environment() {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::size_t eq = entry.find('=');
            if (eq != std::string::npos) {
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
        }
        return env;
    }

    std::string folder_;
    std::string root_;
    std::string skin_;
    std::map<std::string, std::string> env_ = Environment();
    std::vector<pid_t> started_;
};

}  // namespace kyt::kit::host::testing
