// One drive's FUSE filter: mounted over the drive's directory and served by libfuse's
// multi-threaded loop on a thread of its own until it is unmounted.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>

#include "driver/host/judge.h"

struct fuse;

namespace kyt::hostdrv {

class FilterMount {
  public:
    // Mounts the filter; null with errno set on failure (nothing left mounted).
    static std::unique_ptr<FilterMount> Mount(const FilterContext& context, const std::string& tag);
    ~FilterMount();  // Unmount()
    FilterMount(const FilterMount&) = delete;
    FilterMount& operator=(const FilterMount&) = delete;

    // Detaches the mount (new lookups reach the directory beneath at once), stops the
    // loop and closes the FUSE connection. Idempotent.
    void Unmount();

  private:
    explicit FilterMount(const FilterContext& context) : context_(context) {}
    static void* Serve(void* self);

    FilterContext context_;
    fuse* fuse_ = nullptr;
    pthread_t loop_{};
    std::atomic<bool> loopEnded_{false};
    bool running_ = false;
    bool mounted_ = false;
};

// The loop is woken for its end with this signal; installed once per process.
void InstallLoopWakeSignal();

}  // namespace kyt::hostdrv
