// The host window's queue: order, synchronous sends from other threads, and a closed queue
// that releases its senders instead of leaving them waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/host/window/message_queue.h"

namespace kyt::kit::host {
namespace {

TEST(HostMessageQueue, PostsAndTasksDispatchInOrder) {
    MessageQueue queue;
    std::vector<uint32_t> seen;
    queue.Post({1, 0, 0});
    queue.PostTask([&] { seen.push_back(2); });
    queue.Post({3, 0, 0});
    EXPECT_TRUE(queue.Wait(0));
    EXPECT_EQ(queue.Dispatch([&](const QueuedMessage& m) {
        seen.push_back(m.message);
        return intptr_t{0};
    }),
              3u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_FALSE(queue.Wait(0));  // nothing left: the wake descriptor was drained
}

TEST(HostMessageQueue, SendWaitsForTheOwnersResult) {
    MessageQueue queue;
    std::atomic<bool> handled{false};
    intptr_t result = 0;
    std::thread worker([&] { result = queue.Send({6690, 7, -3}); });
    while (!handled) {
        queue.Wait(1000);
        queue.Dispatch([&](const QueuedMessage& m) {
            handled = true;
            return static_cast<intptr_t>(m.message + m.wParam) + m.lParam;
        });
    }
    worker.join();
    EXPECT_EQ(result, 6694);
}

TEST(HostMessageQueue, ClosingReleasesWaitingSendersAndRefusesLaterOnes) {
    MessageQueue queue;
    std::vector<std::thread> senders;
    std::atomic<int> released{0};
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back([&] {
            EXPECT_EQ(queue.Send({6690, 0, 0}), 0);
            ++released;
        });
    }
    ASSERT_TRUE(queue.Wait(5000));
    // Give every sender the time to queue; the close must release all of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.Close();
    for (std::thread& t : senders) {
        t.join();
    }
    EXPECT_EQ(released, 4);
    EXPECT_FALSE(queue.Post({1, 0, 0}));
    EXPECT_EQ(queue.Send({1, 0, 0}), 0);
    EXPECT_TRUE(queue.closed());
}

}  // namespace
}  // namespace kyt::kit::host
