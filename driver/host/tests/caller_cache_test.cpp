// The remembered identity of requesting threads, against real processes and threads.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/host/caller_cache.h"

namespace kyt::hostdrv {
namespace {

// A child that names itself, tells the parent, and waits for a byte to go on or end.
class Child {
  public:
    explicit Child(const char* name, const char* execAfterByte = nullptr) {
        int up[2];
        int down[2];
        if (pipe(up) != 0 || pipe(down) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_NAME, name);
            char c = 'r';
            (void)!write(up[1], &c, 1);
            if (read(down[0], &c, 1) == 1 && execAfterByte != nullptr) {
                execl(execAfterByte, execAfterByte, "30", static_cast<char*>(nullptr));
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        char c = 0;
        (void)!read(up[0], &c, 1);
        close(up[0]);
        toChild_ = down[1];
    }
    ~Child() { End(); }
    pid_t Pid() const { return pid_; }
    void Go() {
        char c = 'g';
        (void)!write(toChild_, &c, 1);
    }
    void End() {
        if (toChild_ >= 0) {
            close(toChild_);
            toChild_ = -1;
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
};

TEST(HostDriverCallerCache, ProcessesByNameUntilTheyEnd) {
    CallerCache cache;
    Child a("first-child");
    Child b("second-child");
    ASSERT_GT(a.Pid(), 0);
    ASSERT_GT(b.Pid(), 0);
    for (int round = 0; round < 2; ++round) {  // the second round answers from the table
        std::optional<CallerIdentity> ia = cache.Lookup(a.Pid());
        std::optional<CallerIdentity> ib = cache.Lookup(b.Pid());
        ASSERT_TRUE(ia && ib);
        EXPECT_EQ(ia->tgid, a.Pid());
        EXPECT_EQ(ia->shortName, "first-child");
        EXPECT_EQ(ib->shortName, "second-child");
    }
    pid_t ended = a.Pid();
    a.End();
    EXPECT_FALSE(cache.Lookup(ended));  // remembered, but that process is gone
    EXPECT_FALSE(cache.Lookup(ended));
    EXPECT_EQ(cache.Lookup(b.Pid())->shortName, "second-child");
    EXPECT_FALSE(cache.Lookup(0));
}

// A program that replaces itself keeps its id and gets the new program's name at once.
TEST(HostDriverCallerCache, ANewProgramInTheSameProcessIsSeenAtOnce) {
    CallerCache cache;
    Child child("before-exec", "/bin/sleep");
    ASSERT_GT(child.Pid(), 0);
    ASSERT_EQ(cache.Lookup(child.Pid())->shortName, "before-exec");
    child.Go();
    std::string name;
    for (int i = 0; i < 500 && name != "sleep"; ++i) {
        std::optional<CallerIdentity> now = cache.Lookup(child.Pid());
        ASSERT_TRUE(now);
        name = now->shortName;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(name, "sleep");
}

// A thread is its group, named by the leader, whatever it calls itself; once it has
// ended its id no longer answers from the table.
TEST(HostDriverCallerCache, ThreadsAreTheirProcess) {
    CallerCache cache;
    std::optional<CallerIdentity> leader = cache.Lookup(gettid());
    ASSERT_TRUE(leader);
    std::mutex m;
    std::condition_variable cv;
    bool asked = false;
    pid_t tid = 0;
    std::thread worker([&] {
        prctl(PR_SET_NAME, "renamed-worker");
        std::unique_lock<std::mutex> hold(m);
        tid = gettid();
        cv.notify_all();
        cv.wait(hold, [&] { return asked; });
    });
    {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return tid != 0; });
    }
    std::optional<CallerIdentity> seen = cache.Lookup(tid);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->tgid, getpid());
    EXPECT_EQ(seen->shortName, leader->shortName);
    {
        std::lock_guard<std::mutex> hold(m);
        asked = true;
    }
    cv.notify_all();
    worker.join();
    // The join returns before the kernel has let go of the thread.
    std::string task = "/proc/self/task/" + std::to_string(tid);
    for (int i = 0; i < 500 && access(task.c_str(), F_OK) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::optional<CallerIdentity> after = cache.Lookup(tid);
    EXPECT_TRUE(!after || after->tgid != getpid());
}

// More callers than the table holds: every one still answered right.
TEST(HostDriverCallerCache, MoreCallersThanPlaces) {
    CallerCache cache;
    std::vector<std::unique_ptr<Child>> children;
    for (std::size_t i = 0; i < 80; ++i) {
        children.push_back(std::make_unique<Child>(("child-" + std::to_string(i)).c_str()));
    }
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            std::optional<CallerIdentity> id = cache.Lookup(children[i]->Pid());
            ASSERT_TRUE(id);
            EXPECT_EQ(id->shortName, "child-" + std::to_string(i));
        }
    }
}

}  // namespace
}  // namespace kyt::hostdrv
