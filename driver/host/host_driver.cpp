// Load and unload of the host driver.
#include "driver/host/host_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "driver/core/wire.h"
#include "driver/host/instance_config.h"
#include "driver/host/instances/filter_instances.h"
#include "driver/host/network_volume.h"
#include "platform/host/machine/machine.h"

namespace kyt::hostdrv {
namespace {

// Turns the errno left by a failed mount or port creation into the status that Load returns.
// Values not listed, such as the EINVAL that FilterMount::Mount sets when fuse_new fails, become
// the general failure.
std::uint32_t StatusOfErrno(int error) {
    switch (error) {
        case ENOMEM:
            return kStatusInsufficientResources;
        case EPERM:
        case EACCES:
            return kStatusAccessDenied;
        case ENODEV:
        case ENXIO:
            return kStatusNoSuchDevice;
        case EADDRINUSE:
        case EEXIST:
            return kStatusObjectNameCollision;
        case ENOENT:
            return kStatusObjectNameNotFound;
        default:
            return kStatusUnsuccessful;
    }
}

// "/srv/c//" becomes "/srv/c", while "/" stays. ImageDevicePath relies on this: it expects the
// slash right after the directory's last character.
std::string StripSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

HostDriver::~HostDriver() {
    Unload();
}

std::uint32_t HostDriver::Load(const LoadOptions& options) {
    Unload();
    options_ = options;
    services_.LimitAllocations(options.allocationLimit);
    // Linux names are case-sensitive: an exception place is its own spelling only.
    if (!core::InitDriverState(&state_, &services_, core::CoreOptions{core::TextCase::kExact})) {
        return kStatusInsufficientResources;
    }
    stateMade_ = true;
    std::uint32_t status = OpenDrives();
    if (status == 0) {
        status = PublishInstances();
    }
    if (status == 0) {
        status = MountDrives();
    }
    if (status == 0 && options.createPort) {
        port_ = CreatePort(PortSocketPath(options.root, wire::kPortName), *this);
        if (port_ == nullptr) {
            status = StatusOfErrno(errno);
        }
    }
    if (status != 0) {
        Undo();
        return status;
    }
    launchGuard_.store(true);
    return 0;
}

std::uint32_t HostDriver::OpenDrives() {
    std::shared_ptr<const os::host::Machine> machine;
    if (os::host::Machine::Load(options_.root, machine) != 0) {
        return kStatusObjectNameNotFound;
    }
    for (const os::host::Drive& d : machine->Settings().drives) {
        std::string directory = StripSlashes(d.directory);
        // Must happen before MountDrives: afterwards the same path would lead into the filter's
        // own mount.
        int fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || IsOnNetworkFileSystem(fd, directory)) {
            if (fd >= 0) {
                close(fd);
            }
            // An unusable or network drive does not fail the load; its letter is noted and the
            // other drives go on. If every drive is skipped, the load can still succeed with no
            // mounts.
            skipped_.push_back(d.letter);
            continue;
        }
        drives_.push_back(AttachedDrive{d.letter, d.device, directory, fd});
    }
    // From here on drives_ must not grow or shrink until Undo: the services hold its address and
    // each FilterContext points at one element, which a reallocation would move.
    services_.SetDrives(&drives_);
    return 0;
}

// Written before the first mount, so a driver killed half-way through the load still
// leaves what the supervisor needs to unmount.
std::uint32_t HostDriver::PublishInstances() {
    std::shared_ptr<const os::host::Machine> machine;
    // A machine that cannot be loaded counts as 64-bit here.
    bool machine64 = os::host::Machine::Load(options_.root, machine) != 0 ||
                     machine->Settings().processorWidth == 64;
    InstanceConfig config = ReadInstanceConfig(options_.root, options_.serviceName, machine64);
    FilterRecord record{options_.serviceName, config.altitude, 0, getpid(), {}};
    for (const AttachedDrive& drive : drives_) {
        record.instances.push_back(
            FilterInstance{std::string(1, drive.letter) + ":", config.instanceName, config.altitude,
                           InstanceTag(options_.root, drive.letter), drive.directory});
    }
    if (!WriteFilterRecord(options_.root, options_.serviceName, record)) {
        return kStatusUnsuccessful;
    }
    // Set only after the record is written, so Undo removes a record only if this load made one.
    published_ = true;
    return 0;
}

std::uint32_t HostDriver::MountDrives() {
    // One cache serves all drives, so a thread working on several of them is looked up once; it
    // must outlive the mounts.
    callers_ = std::make_unique<CallerCache>();
    for (const AttachedDrive& drive : drives_) {
        auto context = std::make_unique<FilterContext>();
        context->state = &state_;
        context->drive = &drive;
        context->launchGuard = &launchGuard_;
        context->callers = callers_.get();
        std::unique_ptr<FilterMount> mount =
            FilterMount::Mount(*context, InstanceTag(options_.root, drive.letter));
        if (mount == nullptr) {
            // Mounts made before this one stay in mounts_, and Load's Undo takes them down.
            return StatusOfErrno(errno);
        }
        contexts_.push_back(std::move(context));
        mounts_.push_back(std::move(mount));
    }
    return 0;
}

// Takes a full or partial load apart, and does nothing harmful when called again. The port goes
// before the state it delivers to, and Unmount waits for its serving loop to end, so contexts,
// caller cache, descriptors and tables are released only when no request can still use them.
void HostDriver::Undo() {
    launchGuard_.store(false);
    port_.reset();
    while (!mounts_.empty()) {
        mounts_.back()->Unmount();
        mounts_.pop_back();
    }
    contexts_.clear();
    callers_.reset();
    // Removed only after the mounts are gone, so a process killed before this point still leaves
    // the record for unmounting.
    if (published_) {
        RemoveFilterRecord(options_.root, options_.serviceName);
        published_ = false;
    }
    services_.SetDrives(nullptr);
    for (AttachedDrive& drive : drives_) {
        close(drive.lowerFd);
    }
    drives_.clear();
    skipped_.clear();
    if (stateMade_) {
        core::ReleaseAllTables(state_);
        stateMade_ = false;
    }
}

void HostDriver::Unload() {
    Undo();
}

std::uint32_t HostDriver::Deliver(const void* input, std::uint32_t inputLength, void* output,
                                  std::uint32_t outputLength, std::uint32_t* returnedLength) {
    return core::OnMessage(state_, input, inputLength, output, outputLength, returnedLength);
}

void HostDriver::OnConnect() {
    core::OnConnect(state_, this);
}

void HostDriver::OnDisconnect() {
    core::OnDisconnect(state_);
}

std::uint32_t HostDriver::OnMessage(const void* input, std::uint32_t inputLength, void* output,
                                    std::uint32_t outputLength, std::uint32_t* returnedLength,
                                    bool* outputTouched) {
    // Cleared right before the core call, so the value read afterwards tells of this message and
    // not of an earlier one. Deliver takes the same way into the core without this tracking.
    HostKernelServices::ResetOutputTouched();
    std::uint32_t status =
        core::OnMessage(state_, input, inputLength, output, outputLength, returnedLength);
    *outputTouched = HostKernelServices::OutputTouched();
    return status;
}

}  // namespace kyt::hostdrv
