// What the port tests share: recording callbacks behind a real port on a fresh machine,
// and a helper process whose every wait is bounded.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/host/port/port_server.h"
#include "platform/tests/program_copy.h"
#include "platform/tests/temp_machine.h"

namespace kyt::hostdrv::testing {

inline constexpr char16_t kPortName[] = u"\\Kyt_New_FilterPort";

// Echoes the input unless `handler` is set; counts connects and disconnects.
class RecordingCallbacks final : public PortCallbacks {
  public:
    using Handler = std::function<std::uint32_t(const void*, std::uint32_t, void*, std::uint32_t,
                                                std::uint32_t*, bool*)>;
    // The port may call this from a thread other than the test's, so the counters change only
    // through Bump, under lock_.
    void OnConnect() override { Bump(connects_); }
    void OnDisconnect() override { Bump(disconnects_); }
    std::uint32_t OnMessage(const void* input, std::uint32_t inputLength, void* output,
                            std::uint32_t outputLength, std::uint32_t* returnedLength,
                            bool* outputTouched) override {
        // Read without lock_, so a handler assigned while a client is connected would race with
        // this call.
        if (handler) {
            return handler(input, inputLength, output, outputLength, returnedLength, outputTouched);
        }
        // The echo is cut to the smaller side: 10 bytes in and room for 4 give 4 back. With
        // nothing to copy, memcpy is skipped, since it must not get null pointers even for zero
        // bytes.
        const std::uint32_t n = inputLength < outputLength ? inputLength : outputLength;
        if (n != 0) {
            std::memcpy(output, input, n);
        }
        *returnedLength = n;
        *outputTouched = true;
        return 0;
    }

    int Connects() { return Read(connects_); }
    int Disconnects() { return Read(disconnects_); }
    // True once the disconnect count reaches `count` within two seconds.
    bool AwaitDisconnects(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        // Returns at once if the count is already there, and false if two seconds pass first. The
        // test is >=, so a further disconnect between wake-ups does not make the wait miss its
        // count.
        return changed_.wait_for(guard, std::chrono::seconds(2),
                                 [&] { return disconnects_ >= count; });
    }

    Handler handler;  // set before a client connects

  private:
    void Bump(int& counter) {
        std::lock_guard<std::mutex> guard(lock_);
        ++counter;
        changed_.notify_all();
    }
    int Read(const int& counter) {
        std::lock_guard<std::mutex> guard(lock_);
        return counter;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    int connects_ = 0;
    int disconnects_ = 0;
};

struct HelperRun {
    bool finished = false;
    std::string output;
};

// Runs the client helper (as `uid` when not negative, from a copy that user can run);
// killed after ten seconds.
inline HelperRun RunHelper(const std::string& root, const std::vector<std::string>& args,
                           int uid = -1) {
    std::optional<kyt::testing::ProgramCopy> copy;
    if (uid >= 0) {
        copy.emplace(KYT_PORT_CLIENT_HELPER);
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<std::string> argv{copy ? copy->path() : std::string(KYT_PORT_CLIENT_HELPER)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    const std::string rootVar = "KYT_HOST_ROOT=" + root;
    char* env[] = {const_cast<char*>(rootVar.c_str()), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 1);
        if (uid >= 0 && (setresgid(static_cast<gid_t>(uid), static_cast<gid_t>(uid),
                                   static_cast<gid_t>(uid)) != 0 ||
                         setgroups(0, nullptr) != 0 ||
                         setresuid(static_cast<uid_t>(uid), static_cast<uid_t>(uid),
                                   static_cast<uid_t>(uid)) != 0)) {
            _exit(3);
        }
        execve(raw[0], raw.data(), env);
        _exit(4);
    }
    close(pipeFds[1]);
    HelperRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[512];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{pipeFds[0], POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) {
            continue;
        }
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) {
            run.finished = true;
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    if (!run.finished) {
        kill(child, SIGKILL);
    }
    waitpid(child, nullptr, 0);
    return run;
}

}  // namespace kyt::hostdrv::testing
