/*
 * Reads snapshots on a worker thread and hands them over through a mailbox for one. mutex_ guards
 * latest_, requested_ and stopping_, and wake_ cuts the wait between reads short. An untaken
 * snapshot is replaced by the next.
 */
#include "console/state/refresher.h"

#include <utility>

namespace kyt::console {

StatusRefresher::StatusRefresher(Reader reader, Announce announce,
                                 std::chrono::milliseconds interval)
    : reader_(std::move(reader)), announce_(std::move(announce)), interval_(interval) {}

StatusRefresher::~StatusRefresher() {
    Stop();
}

void StatusRefresher::Start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
}

void StatusRefresher::RefreshNow() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requested_ = true;
    }
    wake_.notify_all();
}

void StatusRefresher::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // Must not be reached from reader_ or announce_, since the thread would then join itself.
        thread_.join();
    }
}

std::optional<ConsoleSnapshot> StatusRefresher::TakeLatest() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<ConsoleSnapshot> taken = std::move(latest_);
    // A moved-from optional still counts as filled, so it is emptied explicitly.
    latest_.reset();
    return taken;
}

void StatusRefresher::Run() {
    do {
        // Read without the lock, so TakeLatest and RefreshNow need not wait for it.
        ConsoleSnapshot snapshot = reader_();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            latest_ = std::move(snapshot);
        }
        announce_();
    } while (WaitForNextRead());
}

bool StatusRefresher::WaitForNextRead() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A request made during a read already satisfies the condition, so the next read follows at
    // once; several requests merge into one.
    wake_.wait_for(lock, interval_, [this] { return stopping_ || requested_; });
    requested_ = false;
    return !stopping_;
}

}  // namespace kyt::console
