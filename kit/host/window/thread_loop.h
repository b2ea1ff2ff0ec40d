// The message loop of one thread and the host windows it owns (a window belongs to the
// thread that created it, as on Windows). One poll() waits on the thread's queue and the
// X connections of its windows; after each turn the windows with invalid parts paint.
#pragma once

#include <memory>
#include <vector>

#include "kit/host/window/message_queue.h"
#include "kit/platform.h"

namespace kyt::kit::host {

class HostWindow;

class ThreadLoop {
  public:
    // The calling thread's loop, made on first use and ended with the thread.
    static ThreadLoop& Current();
    ~ThreadLoop();

    const std::shared_ptr<MessageQueue>& Queue() const { return queue_; }
    void Adopt(std::unique_ptr<HostWindow> window);
    // A live window of this thread, or null.
    HostWindow* Find(kit::WindowId id) const;
    // A destroyed window leaves the live list now and is freed at the loop's next turn,
    // since the code that destroyed it may still be running on its behalf.
    void Bury(HostWindow* window);

    int Run();
    void Quit(int code);

  private:
    ThreadLoop();
    intptr_t Deliver(const QueuedMessage& queued);
    void Turn();
    void WaitForWork() const;

    std::shared_ptr<MessageQueue> queue_;
    std::vector<std::unique_ptr<HostWindow>> windows_;
    std::vector<std::unique_ptr<HostWindow>> buried_;
    bool quit_ = false;
    int quitCode_ = 0;
};

}  // namespace kyt::kit::host
