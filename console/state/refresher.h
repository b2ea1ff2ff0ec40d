// Reads the console's snapshot on a thread of its own, at once, then every interval and
// whenever asked, so the window's thread never waits for the service manager or the disk.
// Each new snapshot is left in a mailbox and announced (the window posts itself a
// message); the window's thread takes the newest one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "console/state/snapshot.h"

namespace kyt::console {

class StatusRefresher {
  public:
    using Reader = std::function<ConsoleSnapshot()>;
    using Announce = std::function<void()>;

    StatusRefresher(Reader reader, Announce announce, std::chrono::milliseconds interval);
    ~StatusRefresher();  // stops
    StatusRefresher(const StatusRefresher&) = delete;
    StatusRefresher& operator=(const StatusRefresher&) = delete;

    void Start();
    // The next read starts now (or right after the one under way).
    void RefreshNow();
    // Ends the thread; returns once it has (after a read under way).
    void Stop();
    // The newest snapshot not taken yet.
    std::optional<ConsoleSnapshot> TakeLatest();

  private:
    void Run();
    // Waits out the interval; false once stopping.
    bool WaitForNextRead();

    Reader reader_;
    Announce announce_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool requested_ = false;
    std::optional<ConsoleSnapshot> latest_;
    std::thread thread_;
};

}  // namespace kyt::console
