// The requesting process of a FUSE request without reading /proc/TID/status each time
// (about 14 us, most of a judged request). A thread once seen keeps two /proc
// descriptors open: its own comm file and its group leader's. A /proc descriptor stays
// bound to the task it was opened for: once that task has ended its reads fail, also
// when the number has been given to a new process, so a reused id never inherits an old
// identity; and the leader's comm read at every request is the current name, also after
// an exec or a rename.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "driver/host/proc_identity.h"

namespace kyt::hostdrv {

class CallerCache {
  public:
    CallerCache() = default;
    ~CallerCache();  // closes every descriptor
    CallerCache(const CallerCache&) = delete;
    CallerCache& operator=(const CallerCache&) = delete;

    // As ReadCallerIdentity(tid); nullopt when the thread has ended.
    std::optional<CallerIdentity> Lookup(pid_t tid);

  private:
    struct Entry {
        pid_t tid = 0;  // 0: free
        pid_t tgid = 0;
        int threadFd = -1;  // /proc/TID/comm: fails once the thread has ended
        int leaderFd = -1;  // /proc/TGID/comm, threadFd itself for a leader
        std::uint64_t used = 0;
    };
    // Few processes make most requests; a bounded table keeps the descriptors few.
    static constexpr int kShards = 16;
    static constexpr int kWays = 4;
    struct Shard {
        std::mutex lock;
        Entry entries[kWays];
        std::uint64_t clock = 0;
    };

    static std::optional<CallerIdentity> Current(const Entry& entry);
    static bool Fill(pid_t tid, Entry* entry);
    static void Drop(Entry* entry);

    Shard shards_[kShards];
};

}  // namespace kyt::hostdrv
