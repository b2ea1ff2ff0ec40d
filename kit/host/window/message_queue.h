// The message queue of a thread that owns host windows: any thread posts or sends; the
// owning thread takes the messages in order inside its loop. An eventfd is readable while messages
// wait, so the loop sleeps in one poll() on it and the display's connection.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "kit/messages.h"

namespace kyt::kit::host {

// A message for one window of the thread (`target`, a kit::WindowId), or for the thread
// itself (0: the quit message).
struct QueuedMessage {
    uintptr_t target = 0;
    kit::Message message;
};

class MessageQueue {
  public:
    using Handler = std::function<intptr_t(const QueuedMessage&)>;

    MessageQueue();
    ~MessageQueue();  // Close()
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Readable while something waits to be dispatched.
    int WakeFd() const { return wakeFd_; }

    // False once the queue is closed.
    bool Post(const QueuedMessage& message);
    bool PostTask(std::function<void()> task);
    // Waits until the owner has handled the message and returns its result; 0 at once when
    // the queue is closed, or when it closes before the message is handled. Never call it
    // on the owner's thread (the owner handles its own sends directly).
    intptr_t Send(const QueuedMessage& message);

    // Owner: handles everything queued now, in order (tasks run, messages go to `handle`).
    // Returns the number handled.
    std::size_t Dispatch(const Handler& handle);
    // Owner: waits up to `timeoutMs` (-1: no limit) for something to dispatch.
    bool Wait(int timeoutMs) const;

    // Refuses every later message and releases every waiting sender with 0.
    void Close();
    bool closed() const;

  private:
    struct Reply;
    struct Item {
        QueuedMessage message;
        std::function<void()> task;
        std::shared_ptr<Reply> reply;  // set for a sent message
    };
    bool Push(Item item);
    void DrainWake();

    mutable std::mutex lock_;
    std::deque<Item> items_;
    bool closed_ = false;
    int wakeFd_ = -1;
};

}  // namespace kyt::kit::host
