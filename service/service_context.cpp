/*
 * Starts and joins the two worker threads and publishes the process-wide context pointer. The
 * mutex and the joining flag order start against join, so no thread is added after joining has
 * begun.
 */
#include "service/service_context.h"

#include "service/config_watch.h"
#include "service/log_records.h"

namespace kyt {
namespace {

std::atomic<ServiceContext*> g_context{nullptr};

}  // namespace

void ServiceContext::StartWorkers() {
    std::lock_guard<std::mutex> lock(workersMutex_);
    if (joining_) {
        return;
    }
    workers_.emplace_back([this] { WatchConfiguration(*this); });
    workers_.emplace_back([this] { LogRecords(*this); });
}

void ServiceContext::JoinWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(workersMutex_);
        joining_ = true;
        workers.swap(workers_);
    }
    // Must precede the joins, since the record loop ends only when this flag clears.
    running = false;
    for (std::thread& worker : workers) {
        worker.join();
    }
}

ServiceContext* CurrentContext() {
    return g_context.load(std::memory_order_acquire);
}

void SetCurrentContext(ServiceContext* context) {
    g_context.store(context, std::memory_order_release);
}

}  // namespace kyt
