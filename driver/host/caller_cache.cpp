#include "driver/host/caller_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kyt::hostdrv {
namespace {

int OpenComm(pid_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    return open(path, O_RDONLY | O_CLOEXEC);
}

// The comm as it is now; nullopt once the descriptor's task has ended.
std::optional<std::string> ReadComm(int fd) {
    char text[64];
    ssize_t n = pread(fd, text, sizeof text, 0);
    if (n <= 0) {
        return std::nullopt;
    }
    return TrimComm(std::string_view(text, static_cast<std::size_t>(n)));
}

}  // namespace

CallerCache::~CallerCache() {
    for (Shard& shard : shards_) {
        for (Entry& entry : shard.entries) {
            Drop(&entry);
        }
    }
}

std::optional<CallerIdentity> CallerCache::Lookup(pid_t tid) {
    if (tid <= 0) {
        return std::nullopt;
    }
    Shard& shard = shards_[static_cast<unsigned>(tid) % kShards];
    std::lock_guard<std::mutex> hold(shard.lock);
    ++shard.clock;
    Entry* victim = &shard.entries[0];
    for (Entry& entry : shard.entries) {
        if (entry.tid == tid) {
            std::optional<CallerIdentity> identity = Current(entry);
            if (identity) {
                entry.used = shard.clock;
                return identity;
            }
            Drop(&entry);  // that thread has ended; the id may be someone else's now
        }
        if (entry.tid == 0 || (victim->tid != 0 && entry.used < victim->used)) {
            victim = &entry;
        }
    }
    Drop(victim);
    if (!Fill(tid, victim)) {
        return ReadCallerIdentity(tid);  // out of descriptors: the slow way
    }
    std::optional<CallerIdentity> identity = Current(*victim);
    if (!identity) {
        Drop(victim);
        return std::nullopt;
    }
    victim->used = shard.clock;
    return identity;
}

std::optional<CallerIdentity> CallerCache::Current(const Entry& entry) {
    std::optional<std::string> name = ReadComm(entry.threadFd);
    if (name && entry.leaderFd != entry.threadFd) {
        // The thread lives, so its group does; the process's name is the leader's.
        name = ReadComm(entry.leaderFd);
    }
    if (!name) {
        return std::nullopt;
    }
    return CallerIdentity{entry.tgid, std::move(*name)};
}

// The descriptors are opened before the thread group is read: if they are still readable
// afterwards (Current), the group read belongs to the task they are bound to.
bool CallerCache::Fill(pid_t tid, Entry* entry) {
    int threadFd = OpenComm(tid);
    if (threadFd < 0) {
        return false;
    }
    std::optional<CallerIdentity> identity = ReadCallerIdentity(tid);
    int leaderFd = identity && identity->tgid != tid ? OpenComm(identity->tgid) : threadFd;
    if (!identity || leaderFd < 0) {
        close(threadFd);
        return false;
    }
    *entry = Entry{tid, identity->tgid, threadFd, leaderFd, 0};
    return true;
}

void CallerCache::Drop(Entry* entry) {
    if (entry->leaderFd >= 0 && entry->leaderFd != entry->threadFd) {
        close(entry->leaderFd);
    }
    if (entry->threadFd >= 0) {
        close(entry->threadFd);
    }
    *entry = Entry{};
}

}  // namespace kyt::hostdrv
