/*
 * Runs the windows of one thread: each thread has its own loop, which owns its windows and shares
 * its queue with other threads. Run alternates between Turn, which does all the work, and
 * WaitForWork, which sleeps until the queue or a display connection has something. Destroyed
 * windows move from windows_ to buried_ and are freed at the start of a turn, since their own
 * methods may still be running when Bury is called.
 */
#include "kit/host/window/thread_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "kit/host/window/host_window.h"

namespace kyt::kit::host {

ThreadLoop& ThreadLoop::Current() {
    thread_local ThreadLoop loop;
    return loop;
}

ThreadLoop::ThreadLoop() : queue_(std::make_shared<MessageQueue>()) {}

ThreadLoop::~ThreadLoop() {
    // Senders waiting on this thread's windows are released; the windows go with it.
    queue_->Close();
    buried_.clear();
    windows_.clear();
}

void ThreadLoop::Adopt(std::unique_ptr<HostWindow> window) {
    windows_.push_back(std::move(window));
}

HostWindow* ThreadLoop::Find(kit::WindowId id) const {
    for (const std::unique_ptr<HostWindow>& w : windows_) {
        if (w->Id() == id && !w->destroyed()) {
            return w.get();
        }
    }
    return nullptr;
}

void ThreadLoop::Bury(HostWindow* window) {
    auto found =
        std::find_if(windows_.begin(), windows_.end(),
                     [&](const std::unique_ptr<HostWindow>& w) { return w.get() == window; });
    if (found != windows_.end()) {
        buried_.push_back(std::move(*found));
        windows_.erase(found);
    }
}

// Goes through the queue, so messages posted earlier are handled before the loop ends.
void ThreadLoop::Quit(int code) {
    QueuedMessage quit;
    quit.message.id = kWmQuit;
    quit.message.wParam = static_cast<uintptr_t>(code);
    queue_->Post(quit);
}

intptr_t ThreadLoop::Deliver(const QueuedMessage& queued) {
    if (queued.target == 0) {
        if (queued.message.id == kWmQuit) {
            quit_ = true;
            quitCode_ = static_cast<int>(queued.message.wParam);
        }
        return 0;
    }
    // A message whose window was destroyed while it waited is dropped, and its sender gets 0.
    HostWindow* window = Find(queued.target);
    return window != nullptr ? window->Handle(queued.message) : 0;
}

// One turn: free what was destroyed, take the displays' input, dispatch the queue, paint.
void ThreadLoop::Turn() {
    buried_.clear();
    // Ids are copied because a handler may open or destroy windows and so change windows_ during
    // the loops; Find then skips those that are gone.
    std::vector<kit::WindowId> ids;
    for (const std::unique_ptr<HostWindow>& w : windows_) {
        ids.push_back(w->Id());
    }
    for (kit::WindowId id : ids) {
        if (HostWindow* w = Find(id)) {
            w->PumpView();
        }
    }
    queue_->Dispatch([this](const QueuedMessage& queued) { return Deliver(queued); });
    for (kit::WindowId id : ids) {
        if (HostWindow* w = Find(id)) {
            w->PaintIfDirty();
        }
    }
}

void ThreadLoop::WaitForWork() const {
    // The list is built anew for each wait, as windows come and go between turns. Nothing is read
    // here: the next Turn drains the queue and the views.
    std::vector<pollfd> fds{{queue_->WakeFd(), POLLIN, 0}};
    for (const std::unique_ptr<HostWindow>& w : windows_) {
        if (w->ViewFd() >= 0) {
            fds.push_back({w->ViewFd(), POLLIN, 0});
        }
    }
    while (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }
}

int ThreadLoop::Run() {
    quit_ = false;
    while (true) {
        Turn();
        if (quit_) {
            break;
        }
        WaitForWork();
    }
    // Messages behind the quit in the same batch were already handled; this turn takes those
    // posted since, and frees windows destroyed in the last one.
    Turn();  // what was queued with the quit
    // Cleared again because the last turn may have delivered another quit, whose code then
    // replaces the first.
    quit_ = false;
    return quitCode_;
}

}  // namespace kyt::kit::host
