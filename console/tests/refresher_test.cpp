// The refresher's thread with a counting reader: a first read at once, a read on request
// long before the interval, the newest snapshot taken once, and a stop that does not wait
// out the interval.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/state/refresher.h"

namespace kyt::console {
namespace {

using namespace std::chrono_literals;

// Polls every 10 ms for at most 500 rounds, about 5 seconds, so a broken refresher fails the test
// instead of hanging it. The last call decides the result, since the condition may come true
// during the final sleep.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

class ConsoleRefresher : public ::testing::Test {
  protected:
    // With an interval of one hour no timed read can fall into a test, so any read after the first
    // comes from a request.
    StatusRefresher refresher_{[this] { return Read(); }, [this] { ++announced_; }, 1h};
    std::atomic<int> reads_{0};
    std::atomic<int> announced_{0};

  private:
    ConsoleSnapshot Read() {
        ConsoleSnapshot snapshot;
        // The nth read returns n tasks, so the size of a snapshot tells which read made it.
        snapshot.config.tasks.resize(static_cast<std::size_t>(++reads_));
        return snapshot;
    }
};

TEST_F(ConsoleRefresher, ReadsAtOnceAndOnRequest) {
    EXPECT_FALSE(refresher_.TakeLatest().has_value());
    refresher_.Start();
    ASSERT_TRUE(WaitFor([&] { return announced_ == 1; }));
    std::optional<ConsoleSnapshot> first = refresher_.TakeLatest();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->config.tasks.size(), 1u);
    EXPECT_FALSE(refresher_.TakeLatest().has_value()) << "a snapshot is taken once";

    refresher_.RefreshNow();
    refresher_.RefreshNow();
    // Two requests in a row may be served by one read or by two, so the count is only bounded from
    // below.
    ASSERT_TRUE(WaitFor([&] { return announced_ >= 2; }));
    // Gives a possible third read time to finish, so that the snapshot and the counter compared
    // below belong together.
    std::this_thread::sleep_for(50ms);
    const std::optional<ConsoleSnapshot> latest = refresher_.TakeLatest();
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->config.tasks.size(), static_cast<std::size_t>(reads_.load()))
        << "the newest one";
}

TEST_F(ConsoleRefresher, StopsWithoutWaitingOutTheInterval) {
    refresher_.Start();
    ASSERT_TRUE(WaitFor([&] { return announced_ == 1; }));
    const auto before = std::chrono::steady_clock::now();
    refresher_.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    // Taken after Stop(), so a read that was already running is not mistaken for a late one.
    const int reads = reads_;
    refresher_.RefreshNow();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reads_, reads) << "no read after the stop";
}

}  // namespace
}  // namespace kyt::console
