// The host driver loaded in this process over a machine in a temporary folder: a load
// that fails undoes itself, drives that cannot be attached are left out, and the driver's
// threads (FUSE workers, the port thread, rule-set swaps) stay sound under load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "driver/host/host_driver.h"
#include "driver/host/tests/filter_test_support.h"
#include "platform/filter_port.h"
#include "platform/host/machine/machine.h"

namespace kyt::hostdrv {
namespace {

namespace fs = std::filesystem;
using namespace kyt::hostdrv::testing;

// A hung filter must not hang the suite: detach and end after a minute.
class Watchdog {
  public:
    // The thread starts inside the constructor and reads root_ and done_ at once, so it relies on
    // both being built before it.
    explicit Watchdog(std::string root) : root_(std::move(root)), thread_([this] { Watch(); }) {}
    // Joining waits for the thread to see done_, up to one 50 ms sleep, and the thread never
    // outlives the members it reads.
    ~Watchdog() {
        done_.store(true);
        thread_.join();
    }

  private:
    void Watch() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done_.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                // Detach first: mounts stay in the mount table after their process is gone. _exit
                // then skips destructors and exit handlers, which could block on the very threads
                // that hang.
                DetachMachineMounts(root_);
                _exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::string root_;
    std::atomic<bool> done_{false};
    // Keep thread_ last. Members are built in order of declaration, and Watch uses the two above
    // from its first step.
    std::thread thread_;
};

class HostDriverLoad : public ::testing::Test {
  protected:
    // The machine must exist before it becomes this process's root, and the watchdog runs before
    // any test calls Load, so a load that hangs is ended too.
    void SetUp() override {
        char pattern[] = "/tmp/kyt-driver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(os::host::CreateMachine(root_, {}), 0u);
        os::host::UseMachineRoot(root_);
        watchdog_ = std::make_unique<Watchdog>(root_);
        options_.root = root_;
        options_.serviceName = "KytGuard";
    }
    // Unload runs while the watchdog still watches, so a hang in it ends the process. Some tests
    // have already unloaded by then, so a second Unload must do no harm.
    void TearDown() override {
        driver_.Unload();
        DetachMachineMounts(root_);
        watchdog_.reset();
        os::host::UseMachineRoot("");
        // While a mount is left, remove_all would delete through the filter and reach the files
        // below it; the folder is then left in place.
        if (!AnyMachineMount(root_)) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

    std::string root_;
    LoadOptions options_;
    HostDriver driver_;
    std::unique_ptr<Watchdog> watchdog_;
};

TEST_F(HostDriverLoad, FailedAllocationFailsTheLoadWithNothingLeft) {
    // One driver object takes every limit in turn, so a failed load must also leave it fit for the
    // next Load. Each round checks that neither a mount nor a filter record stays behind.
    for (long limit : {0L, 1L, 2L, 4L}) {
        options_.allocationLimit = limit;
        EXPECT_EQ(driver_.Load(options_), kStatusInsufficientResources) << limit;
        EXPECT_FALSE(AnyMachineMount(root_));
        EXPECT_FALSE(fs::exists(FilterRecordPath(root_, "KytGuard")));
    }
    // With -1 the same object loads, which shows that the failures above came from the limit and
    // not from the machine.
    options_.allocationLimit = -1;
    ASSERT_EQ(driver_.Load(options_), 0u);
    EXPECT_TRUE(AnyMachineMount(root_));
    EXPECT_TRUE(fs::exists(PortSocketPath(root_, wire::kPortName)));
    driver_.Unload();
    EXPECT_FALSE(AnyMachineMount(root_));
    EXPECT_FALSE(fs::exists(FilterRecordPath(root_, "KytGuard")));
}

TEST_F(HostDriverLoad, ADriveThatCannotBeOpenedIsNotAttached) {
    // Taking the directory away before Load makes D the drive that cannot be opened. The load
    // still succeeds with C alone and reports D as skipped.
    fs::remove_all(root_ + "/drives/D");
    ASSERT_EQ(driver_.Load(options_), 0u);
    ASSERT_EQ(driver_.Drives().size(), 1u);
    EXPECT_EQ(driver_.Drives()[0].letter, 'C');
    EXPECT_EQ(driver_.SkippedDrives(), std::vector<char>{'D'});
}

// Rule sets swapped and records drained (through the real port) while file requests run.
TEST_F(HostDriverLoad, SwapsAndDrainsUnderLoad) {
    ASSERT_EQ(driver_.Load(options_), 0u);
    const std::string d = root_ + "/drives/D";
    fs::create_directories(d + "/site/open");
    for (int t = 0; t < 4; ++t) {
        std::ofstream(d + "/site/g" + std::to_string(t)) << "guarded\n";
    }
    std::vector<std::uint8_t> map = DriveMapMessage({{"D:", "\\Device\\HarddiskVolume3"}});
    std::uint32_t returned = 0;
    // Delivered straight to the driver in this process; only the fetching thread below goes
    // through the port.
    driver_.Deliver(map.data(), static_cast<std::uint32_t>(map.size()), nullptr, 0, &returned);
    RuleSpec strict;
    strict.path = "\\Device\\HarddiskVolume3\\site\\";
    strict.denyModify = strict.denyCreate = strict.denyDelete = strict.denyRename = true;
    // The workers' own files lie under \site\open\, so create, write, rename and delete there must
    // pass under both sets.
    strict.exceptions = {"\\open\\"};
    strict.allowCreate = strict.allowModify = strict.allowDelete = strict.allowRename = true;
    // The sets differ in denyModify alone. A write to a guarded file may therefore be refused or
    // accepted, depending on the set in force at that moment, and neither outcome is an error.
    RuleSpec loose = strict;
    loose.denyModify = false;
    const std::vector<std::uint8_t> sets[] = {RuleSetMessage({strict}), RuleSetMessage({loose})};

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<long> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string mine = d + "/site/open/f" + std::to_string(t);
            const std::string guarded = d + "/site/g" + std::to_string(t);
            for (int i = 0; !stop.load(); ++i) {
                // Each round ends with the file renamed and deleted, so this open creates it anew
                // and all four kinds of change run every time. The first step that fails skips the
                // rest of the chain and counts once.
                int fd = open(mine.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
                if (fd < 0 || write(fd, "abc", 3) != 3 || close(fd) != 0 ||
                    rename(mine.c_str(), (mine + "r").c_str()) != 0 ||
                    unlink((mine + "r").c_str()) != 0) {
                    unexpected.fetch_add(1);
                }
                // No O_CREAT or O_TRUNC here: the open itself changes nothing, and the one-byte
                // write is what denyModify judges. EACCES is accepted at either step, any other
                // error is not.
                fd = open(guarded.c_str(), O_WRONLY);
                if (fd >= 0) {
                    ssize_t w = write(fd, "x", 1);
                    if (w < 0 && errno != EACCES) {
                        unexpected.fetch_add(1);
                    }
                    // Only refusals at the write are counted, not those at the open, so the final
                    // check needs at least one handle that opened and then had its write refused.
                    refused.fetch_add(w < 0 ? 1 : 0);
                    close(fd);
                } else if (errno != EACCES) {
                    unexpected.fetch_add(1);
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Even rounds send the strict set, odd rounds the loose one. Both messages were built
            // before the threads started and are only read here.
            const std::vector<std::uint8_t>& m = sets[i % 2];
            std::uint32_t n = 0;
            driver_.Deliver(m.data(), static_cast<std::uint32_t>(m.size()), nullptr, 0, &n);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    threads.emplace_back([&] {
        os::PortHandle port = os::kNoPort;
        if (os::Ports().Connect(wire::kPortName, 0, nullptr, 0, port) != os::kSOk) {
            // A large step, so that a failed connection stands out from the single counts of the
            // file workers.
            unexpected.fetch_add(1000);
            return;
        }
        std::vector<std::uint8_t> fetch = FetchMessage();
        std::vector<std::uint8_t> out(wire::kRecordReplyBytes);
        while (!stop.load()) {
            std::uint32_t n = 0;
            // The reply is thrown away; what matters is that records are taken out while the file
            // workers cause new ones.
            os::Ports().Send(port, fetch.data(), static_cast<std::uint32_t>(fetch.size()),
                             out.data(), static_cast<std::uint32_t>(out.size()), n);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        os::Ports().Close(port);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop.store(true);
    // All threads are joined before the counters are read and before the locals they hold by
    // reference go out of scope.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(refused.load(), 0);  // the strict set was in force some of the time
}

// A handle opened before its file came under a rule keeps the page cache, yet each write
// still reaches the filter at once: refused at the write, never accepted and lost later.
TEST_F(HostDriverLoad, AHandleOpenedBeforeARuleHasItsWritesRefusedAtOnce) {
    ASSERT_EQ(driver_.Load(options_), 0u);
    const std::string page = root_ + "/drives/D/site/page.html";
    fs::create_directories(root_ + "/drives/D/site");
    std::ofstream(page) << "original\n";
    // The handle is opened while no rule exists; its write comes only after the rule set is in
    // force.
    int fd = open(page.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> map = DriveMapMessage({{"D:", "\\Device\\HarddiskVolume3"}});
    RuleSpec rule;
    rule.path = "\\Device\\HarddiskVolume3\\site\\";
    rule.denyModify = true;
    std::vector<std::uint8_t> set = RuleSetMessage({rule});
    std::uint32_t n = 0;
    driver_.Deliver(map.data(), static_cast<std::uint32_t>(map.size()), nullptr, 0, &n);
    driver_.Deliver(set.data(), static_cast<std::uint32_t>(set.size()), nullptr, 0, &n);
    // Cleared so that the EACCES checked below can only come from the write.
    errno = 0;
    // A write that was merely cached would return 8 here and fail later, when the page is flushed.
    EXPECT_EQ(write(fd, "changed\n", 8), -1);
    EXPECT_EQ(errno, EACCES);
    // A clean close shows that no refused data was still waiting to be written.
    EXPECT_EQ(close(fd), 0);
    // After the unload the same path leads to the file without the filter in between, so the text
    // read next is what is really stored.
    driver_.Unload();  // the lower file itself, unchanged
    std::ifstream in(page);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "original");
    // A second line would mean that the append had got through after all.
    EXPECT_FALSE(std::getline(in, text));
}

}  // namespace
}  // namespace kyt::hostdrv
