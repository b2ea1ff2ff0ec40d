/*
 * Carries messages and tasks from any thread to the one that dispatches them. Post, PostTask and
 * Send all go through Push, which adds an item under the lock and then signals the eventfd.
 * Dispatch takes the whole queue at once and runs it unlocked; a sender sleeps on its item's Reply
 * until Dispatch or Close finishes it.
 */
#include "kit/host/window/message_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace kyt::kit::host {

// Shared by the sleeping sender and the queued item. The finished flag lets Send return even if
// the answer came before it began to wait.
struct MessageQueue::Reply {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    intptr_t result = 0;

    void Finish(intptr_t value) {
        std::lock_guard<std::mutex> hold(lock);
        result = value;
        finished = true;
        done.notify_all();
    }
};

MessageQueue::MessageQueue() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MessageQueue::~MessageQueue() {
    Close();
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

bool MessageQueue::Push(Item item) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) {
            return false;
        }
        items_.push_back(std::move(item));
    }
    // Signalled after the item is in, so a woken owner finds it. If Dispatch got there first, the
    // signal left over costs one empty turn. A failed write is ignored: a full counter is readable
    // anyway.
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    return true;
}

bool MessageQueue::Post(const QueuedMessage& message) {
    return Push(Item{message, nullptr, nullptr});
}

bool MessageQueue::PostTask(std::function<void()> task) {
    return Push(Item{QueuedMessage{}, std::move(task), nullptr});
}

intptr_t MessageQueue::Send(const QueuedMessage& message) {
    auto reply = std::make_shared<Reply>();
    if (!Push(Item{message, nullptr, reply})) {
        return 0;
    }
    std::unique_lock<std::mutex> hold(reply->lock);
    reply->done.wait(hold, [&] { return reply->finished; });
    return reply->result;
}

void MessageQueue::DrainWake() {
    // One read sets the counter back to 0 however many pushes it counted; being non-blocking, it
    // returns at once when there were none.
    uint64_t count = 0;
    (void)!read(wakeFd_, &count, sizeof count);
}

std::size_t MessageQueue::Dispatch(const Handler& handle) {
    std::deque<Item> batch;
    {
        std::lock_guard<std::mutex> hold(lock_);
        DrainWake();
        // Handlers run without the lock, so they may post to this queue; what they add waits for
        // the next Dispatch.
        batch.swap(items_);
    }
    for (Item& item : batch) {
        if (item.task) {
            item.task();
            continue;
        }
        const intptr_t result = handle(item.message);
        if (item.reply) {
            item.reply->Finish(result);
        }
    }
    return batch.size();
}

bool MessageQueue::Wait(int timeoutMs) const {
    pollfd entry{wakeFd_, POLLIN, 0};
    int rc;
    do {
        rc = poll(&entry, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

void MessageQueue::Close() {
    // Dropped tasks are not run, only destroyed when this list goes out of scope, after the lock
    // is released, so their destructors may take other locks.
    std::deque<Item> left;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        left.swap(items_);
    }
    for (Item& item : left) {
        if (item.reply) {
            item.reply->Finish(0);
        }
    }
}

bool MessageQueue::closed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
}

}  // namespace kyt::kit::host
