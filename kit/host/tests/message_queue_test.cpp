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

QueuedMessage Queued(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) {
    QueuedMessage queued;
    queued.target = 1;
    queued.message.id = id;
    queued.message.wParam = wParam;
    queued.message.lParam = lParam;
    return queued;
}

TEST(HostMessageQueue, PostsAndTasksDispatchInOrder) {
    MessageQueue queue;
    std::vector<uint32_t> seen;
    queue.Post(Queued(1));
    queue.PostTask([&] { seen.push_back(2); });
    queue.Post(Queued(3));
    EXPECT_TRUE(queue.Wait(0));
    EXPECT_EQ(queue.Dispatch([&](const QueuedMessage& m) {
        seen.push_back(m.message.id);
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
    std::thread worker([&] { result = queue.Send(Queued(6690, 7, -3)); });
    while (!handled) {
        queue.Wait(1000);
        queue.Dispatch([&](const QueuedMessage& m) {
            handled = true;
            return static_cast<intptr_t>(m.message.id + m.message.wParam) + m.message.lParam;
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
            EXPECT_EQ(queue.Send(Queued(6690)), 0);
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
    EXPECT_FALSE(queue.Post(Queued(1)));
    EXPECT_EQ(queue.Send(Queued(1)), 0);
    EXPECT_TRUE(queue.closed());
}

}  // namespace
}  // namespace kyt::kit::host
