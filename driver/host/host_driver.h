// The host driver as a whole, in DriverEntry's and FilterUnload's order. Load: the core's
// state; every drive directory opened (O_PATH) before anything is mounted; the instance
// record published; a FUSE filter mounted over each local drive; the control port
// "\Kyt_New_FilterPort"; the launch guard on. A failing step undoes the earlier ones and
// gives its status. Unload: launch guard off, port closed, filters unmounted, tables
// released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/core.h"
#include "driver/host/device_paths.h"
#include "driver/host/filter_mount.h"
#include "driver/host/host_services.h"
#include "driver/host/judge.h"
#include "driver/host/port/port_server.h"

namespace kyt::hostdrv {

// NTSTATUS values of a failed load.
inline constexpr std::uint32_t kStatusInsufficientResources = 0xC000009Au;
inline constexpr std::uint32_t kStatusObjectNameNotFound = 0xC0000034u;
inline constexpr std::uint32_t kStatusAccessDenied = 0xC0000022u;
inline constexpr std::uint32_t kStatusNoSuchDevice = 0xC000000Eu;
inline constexpr std::uint32_t kStatusObjectNameCollision = 0xC0000035u;
inline constexpr std::uint32_t kStatusUnsuccessful = 0xC0000001u;

struct LoadOptions {
    std::string root;           // the machine's root
    std::string serviceName;    // the filter's name: the driver service's
    bool createPort = true;     // benchmarks feed the core directly
    long allocationLimit = -1;  // tests: allocations that succeed before they fail
};

class HostDriver final : private PortCallbacks {
  public:
    HostDriver() = default;
    ~HostDriver();  // Unload()
    HostDriver(const HostDriver&) = delete;
    HostDriver& operator=(const HostDriver&) = delete;

    // 0 (STATUS_SUCCESS) or the failing step's status, with nothing left behind.
    std::uint32_t Load(const LoadOptions& options);
    void Unload();

    // A control message as the port delivers it (benchmarks and tests).
    std::uint32_t Deliver(const void* input, std::uint32_t inputLength, void* output,
                          std::uint32_t outputLength, std::uint32_t* returnedLength);

    const std::vector<AttachedDrive>& Drives() const { return drives_; }
    // Drives left out: network file systems and directories that cannot be opened.
    const std::vector<char>& SkippedDrives() const { return skipped_; }

  private:
    void OnConnect() override;
    void OnDisconnect() override;
    std::uint32_t OnMessage(const void* input, std::uint32_t inputLength, void* output,
                            std::uint32_t outputLength, std::uint32_t* returnedLength,
                            bool* outputTouched) override;

    std::uint32_t OpenDrives();
    std::uint32_t PublishInstances();
    std::uint32_t MountDrives();
    void Undo();

    LoadOptions options_;
    HostKernelServices services_;
    core::DriverState state_{};
    bool stateMade_ = false;
    std::atomic<bool> launchGuard_{false};
    std::vector<AttachedDrive> drives_;
    std::vector<char> skipped_;
    std::unique_ptr<CallerCache> callers_;  // shared by the drives, emptied at unload
    std::vector<std::unique_ptr<FilterContext>> contexts_;
    std::vector<std::unique_ptr<FilterMount>> mounts_;
    std::unique_ptr<PortServer> port_;
    bool published_ = false;
};

}  // namespace kyt::hostdrv
