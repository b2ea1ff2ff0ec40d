// Mounting, serving and unmounting one drive's filter.
#include "driver/host/filter_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include "driver/host/fuse_ops.h"

namespace kyt::hostdrv {
namespace {

constexpr int kWakeSignal = SIGUSR1;
constexpr unsigned kMaxThreads = 16;

void NoOp(int) {}

}  // namespace

void InstallLoopWakeSignal() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = NoOp;  // no SA_RESTART: the loop's wait returns EINTR
    sigemptyset(&action.sa_mask);
    sigaction(kWakeSignal, &action, nullptr);
}

std::unique_ptr<FilterMount> FilterMount::Mount(const FilterContext& context,
                                                const std::string& tag) {
    InstallLoopWakeSignal();
    std::unique_ptr<FilterMount> m(new FilterMount(context));
    // Everyone reaches the drive through the filter; the kernel checks the caller's own
    // permissions (default_permissions) before a request is sent here.
    std::string options = "allow_other,default_permissions,subtype=kytguard,fsname=" + tag;
    std::vector<std::string> words = {"KytGuard", "-o", options};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    m->fuse_ = fuse_new(&args, &FilterOperations(), sizeof(fuse_operations), &m->context_);
    fuse_opt_free_args(&args);  // what fuse_new added to the list
    if (m->fuse_ == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (fuse_mount(m->fuse_, context.drive->directory.c_str()) != 0) {
        int error = errno != 0 ? errno : EIO;
        fuse_destroy(m->fuse_);
        m->fuse_ = nullptr;
        errno = error;
        return nullptr;
    }
    m->mounted_ = true;
    int started = pthread_create(&m->loop_, nullptr, &FilterMount::Serve, m.get());
    if (started != 0) {
        m->Unmount();
        errno = started;
        return nullptr;
    }
    m->running_ = true;
    return m;
}

void* FilterMount::Serve(void* self) {
    FilterMount* m = static_cast<FilterMount*>(self);
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, kWakeSignal);
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(config, 0);
    fuse_loop_cfg_set_max_threads(config, kMaxThreads);
    fuse_loop_mt(m->fuse_, config);
    fuse_loop_cfg_destroy(config);
    m->loopEnded_.store(true);
    return nullptr;
}

void FilterMount::Unmount() {
    if (fuse_ == nullptr) {
        return;
    }
    if (mounted_) {
        umount2(context_.drive->directory.c_str(), MNT_DETACH);
    }
    if (running_) {
        fuse_exit(fuse_);
        // The loop waits on a semaphore that a signal interrupts; repeat until it has seen
        // the exit (the first signal may come before it waits). The thread is not joined
        // yet, so signalling it stays valid after its end.
        while (!loopEnded_.load()) {
            pthread_kill(loop_, kWakeSignal);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pthread_join(loop_, nullptr);
        running_ = false;
    }
    if (mounted_) {
        fuse_unmount(fuse_);  // closes the connection: requests still queued fail
        mounted_ = false;
    }
    fuse_destroy(fuse_);
    fuse_ = nullptr;
}

FilterMount::~FilterMount() {
    Unmount();
}

}  // namespace kyt::hostdrv
