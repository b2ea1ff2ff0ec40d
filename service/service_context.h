// The service's one context object: paths, the configuration stamp, the driver link, the
// running flag and the two worker threads. The control handler and the workers reach it
// through CurrentContext().
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/config/install_record.h"
#include "service/driver_link.h"

namespace kyt {

struct ServiceContext {
    std::u16string configPath;
    std::string lastConfigStamp;  // touched by the watcher thread alone
    std::string logFolder;        // narrow, ends with "\"
    std::u16string startMarkerFile{kStartMarkerFile};
    DriverLink link;
    std::atomic<bool> running{false};
    // config.db's JsonLog: set by the watcher, read by the record thread.
    std::atomic<bool> jsonLog{false};

    ServiceContext() = default;
    ~ServiceContext() { JoinWorkers(); }
    ServiceContext(const ServiceContext&) = delete;
    ServiceContext& operator=(const ServiceContext&) = delete;

    // Starts the watcher, then the record thread; nothing once JoinWorkers has begun.
    void StartWorkers();
    // Clears the running flag and waits for the workers, which end within one sleep.
    void JoinWorkers();

  private:
    std::mutex workersMutex_;
    std::vector<std::thread> workers_;
    bool joining_ = false;
};

ServiceContext* CurrentContext();
void SetCurrentContext(ServiceContext* context);

}  // namespace kyt
