/*
 * Turns service manager requests into registry keys and run records under one machine root.
 * Opening a manager or a service works out a mask of granted rights once and stores it in the
 * handle; calls on a service handle test that mask first and then find the service again by its
 * stored name. Handles hold no service state, so a service can vanish between two calls, and a
 * missing key met through a handle is reported as marked for deletion. Creating and deleting hold
 * the service's record lock while they check and change the key.
 */
#include "platform/host/scm/manager.h"

#include "platform/host/registry/upcase.h"
#include "platform/host/scm/image_resolve.h"
#include "platform/host/scm/manager_internal.h"
#include "platform/host/scm/service_keys.h"

namespace kyt::hostscm {
namespace {

constexpr std::size_t kMaxServiceName = 256;
constexpr std::uint32_t kUserManagerRights =
    kManagerConnect | kManagerEnumerateService | kManagerQueryLockStatus | kReadControl;
constexpr std::uint32_t kUserServiceRights = kServiceQueryConfig | kServiceQueryStatus |
                                             kServiceEnumerateDependents | kServiceInterrogate |
                                             kServiceUserDefinedControl | kReadControl;

// Keeps the low 24 bits and replaces each generic bit by the rights passed for it. kMaximumAllowed
// counts as `all`, so callers must trim the result for a non-administrator. With the service
// rights below, kGenericRead | kServiceStart gives 0x2008D | 0x10 = 0x2009D.
std::uint32_t MapGeneric(std::uint32_t access, std::uint32_t read, std::uint32_t write,
                         std::uint32_t execute, std::uint32_t all) {
    std::uint32_t mapped = access & 0x00FFFFFF & ~kMaximumAllowed;
    if ((access & (kGenericAll | kMaximumAllowed)) != 0) {
        mapped |= all;
    }
    if ((access & kGenericRead) != 0) {
        mapped |= read;
    }
    if ((access & kGenericWrite) != 0) {
        mapped |= write;
    }
    if ((access & kGenericExecute) != 0) {
        mapped |= execute;
    }
    return mapped;
}

WinError GrantService(std::uint32_t requested, bool administrator, std::uint32_t& granted) {
    granted = MapGeneric(requested,
                         kReadControl | kServiceQueryConfig | kServiceQueryStatus |
                             kServiceInterrogate | kServiceEnumerateDependents,
                         kReadControl | kServiceChangeConfig,
                         kReadControl | kServiceStart | kServiceStop | kServicePauseContinue |
                             kServiceUserDefinedControl,
                         kServiceAllAccess);
    // A request for the maximum is trimmed so that it succeeds with less. Other requests stay
    // whole and fail below if one bit is beyond the user rights, as kServiceStart (0x10) is.
    if (!administrator && (requested & kMaximumAllowed) != 0) {
        granted &= kUserServiceRights;
    }
    return administrator || (granted & ~kUserServiceRights) == 0 ? kOk : kErrAccessDenied;
}

// Length counts UTF-16 units: 256 pass, 257 fail.
bool ValidName(std::u16string_view name) {
    // Windows takes no separators, and a line break would break every listing.
    return !name.empty() && name.size() <= kMaxServiceName &&
           name.find_first_of(u"\\/\r\n") == std::u16string_view::npos;
}

WinError CheckParams(const ServiceParams& p) {
    if (!ValidName(p.name)) {
        return kErrInvalidName;
    }
    // The type must equal one of the two values, so combined type bits are refused. Start types 0
    // and 1 are for drivers; an own-process service needs 2 to 4.
    const bool driver = p.serviceType == kKernelDriver;
    if ((!driver && p.serviceType != kWin32OwnProcess) || p.startType > kDisabled ||
        (!driver && p.startType < kAutoStart) || p.errorControl > kErrorControlCritical ||
        p.imagePath.empty()) {
        return kErrInvalidParameter;
    }
    return kOk;
}

ServiceHandle MakeHandle(const ManagerHandle& manager, std::u16string name, std::uint32_t access) {
    return ServiceHandle{manager.root, std::move(name), access, manager.administrator};
}

// Each bit of `right` must be held; part of a combined mask is not enough.
bool Has(const ServiceHandle& service, std::uint32_t right) {
    return (service.access & right) == right;
}

}  // namespace

WinError OpenManager(const std::string& root, std::u16string_view database, std::uint32_t access,
                     bool administrator, ManagerHandle& out) {
    if (!database.empty() && !hostreg::NamesEqual(database, u"ServicesActive")) {
        return kErrDatabaseDoesNotExist;
    }
    // Connect is added even when `access` is 0. It is one of the user rights, so adding it cannot
    // cause a refusal.
    std::uint32_t granted =
        MapGeneric(access, kReadControl | kManagerEnumerateService | kManagerQueryLockStatus,
                   kReadControl | kManagerCreateService | 0x20,
                   kReadControl | kManagerConnect | 0x8, kManagerAllAccess) |
        kManagerConnect;
    if (!administrator) {
        // Generic read plus connect is exactly the user rights and passes; generic write brings in
        // the create right and is refused.
        if ((access & kMaximumAllowed) != 0) {
            granted &= kUserManagerRights;
        } else if ((granted & ~kUserManagerRights) != 0) {
            return kErrAccessDenied;
        }
    }
    // Checked after the rights, so a refused caller gets access denied whatever state the folder
    // is in. `out` is written only on success.
    const WinError reachable = CheckScmFolder(root);
    if (reachable != kOk) {
        return reachable;
    }
    out = ManagerHandle{root, granted, administrator};
    return kOk;
}

WinError CreateService(const ManagerHandle& manager, const ServiceParams& params,
                       std::uint32_t access, ServiceHandle& out) {
    if ((manager.access & kManagerCreateService) == 0) {
        return kErrAccessDenied;
    }
    WinError error = CheckParams(params);
    std::uint32_t granted = 0;
    if (error == kOk) {
        error = GrantService(access, manager.administrator, granted);
    }
    if (error != kOk) {
        return error;
    }
    hostreg::Registry registry = OpenRegistryAt(manager.root);
    // A service of this name that was marked for deletion and has stopped is cleared away first;
    // its leftover key would otherwise answer 1072 below.
    SettleService(manager.root, params.name);
    // Held until return, so that the check for an existing key and the write of the new one are
    // one step for others that take this lock.
    RecordLock lock(manager.root, params.name);
    ServiceConfig existing;
    if (ReadServiceConfig(registry, params.name, existing) == kOk) {
        return existing.markedForDelete ? kErrServiceMarkedForDelete : kErrServiceExists;
    }
    // An existing service may already name the new one: if B lists A, creating A with a dependency
    // on B closes a loop. Testing before the write means a refusal leaves no key behind.
    if (DependsOnItself(registry, params.name, params.dependencies)) {
        return kErrCircularDependency;
    }
    error = WriteServiceKey(registry, params);
    if (error != kOk) {
        return error;
    }
    // Status is read from the record by name, so a record left by an earlier service would pass
    // for the new one's state.
    RemoveRecord(manager.root, params.name);
    out = MakeHandle(manager, params.name, granted);
    return kOk;
}

WinError OpenService(const ManagerHandle& manager, std::u16string_view name, std::uint32_t access,
                     ServiceHandle& out) {
    // CreateService refuses such names, so one that is too long or has a separator counts as
    // absent; only an empty one is called invalid.
    if (!ValidName(name)) {
        return name.empty() ? kErrInvalidName : kErrServiceDoesNotExist;
    }
    std::uint32_t granted = 0;
    WinError error = GrantService(access, manager.administrator, granted);
    if (error != kOk) {
        return error;
    }
    // Must come before the key check, so that a stopped service awaiting deletion is not opened.
    // One that still runs keeps its key and can be opened.
    SettleService(manager.root, name);
    hostreg::Registry registry = OpenRegistryAt(manager.root);
    error = CheckServiceKey(registry, name);
    if (error != kOk) {
        return error;
    }
    // The caller's letter case may differ; the handle carries the registry's spelling.
    out = MakeHandle(manager, StoredServiceName(registry, name), granted);
    return kOk;
}

WinError StartService(const ServiceHandle& service, const std::vector<std::u16string>& arguments) {
    if (!Has(service, kServiceStart)) {
        return kErrAccessDenied;
    }
    const WinError error = StartByName(service.root, service.name, arguments, 0);
    // The handle shows the service existed: it has been deleted since.
    return error == kErrServiceDoesNotExist ? kErrServiceMarkedForDelete : error;
}

WinError QueryServiceStatusEx(const ServiceHandle& service, ServiceStatusProcess& status) {
    if (!Has(service, kServiceQueryStatus)) {
        return kErrAccessDenied;
    }
    // May remove the service's key and record. No check for the key follows, so a handle whose
    // service is gone still gets kOk.
    SettleService(service.root, service.name);
    const ServiceRecord record = ReadRecord(service.root, service.name);
    status.status = EffectiveStatus(record);
    // A stopped service reports 0, whatever pid its record holds.
    status.processId = status.status.currentState == kStopped ? 0 : record.process.pid;
    // A record without a type leaves 0 here, and the key supplies it. If the key cannot be read
    // the type stays 0 and the call still succeeds.
    if (status.status.serviceType == 0) {
        hostreg::Registry registry = OpenRegistryAt(service.root);
        ServiceConfig config;
        if (ReadServiceConfig(registry, service.name, config) == kOk) {
            status.status.serviceType = config.serviceType;
        }
    }
    return kOk;
}

WinError QueryServiceStatus(const ServiceHandle& service, ServiceStatus& status) {
    ServiceStatusProcess full;
    const WinError error = QueryServiceStatusEx(service, full);
    if (error == kOk) {
        status = full.status;
    }
    return error;
}

WinError QueryServiceConfig(const ServiceHandle& service, ServiceConfig& config) {
    if (!Has(service, kServiceQueryConfig)) {
        return kErrAccessDenied;
    }
    hostreg::Registry registry = OpenRegistryAt(service.root);
    const WinError error = ReadServiceConfig(registry, service.name, config);
    // A service awaiting deletion still returns its configuration while its key exists; 1072
    // appears once the key is gone.
    return error == kErrServiceDoesNotExist ? kErrServiceMarkedForDelete : error;
}

WinError DeleteService(const ServiceHandle& service) {
    if (!Has(service, kDeleteAccess)) {
        return kErrAccessDenied;
    }
    hostreg::Registry registry = OpenRegistryAt(service.root);
    // Covers the test of the mark, the test for stopped and the removal. CreateService takes the
    // same lock for the same name.
    RecordLock lock(service.root, service.name);
    ServiceConfig config;
    const WinError read = ReadServiceConfig(registry, service.name, config);
    if (read != kOk || config.markedForDelete) {
        // `read` is kOk here only when the mark was already set, so a second delete gets 1072, as
        // does a missing key. Other errors pass through.
        return read == kOk || read == kErrServiceDoesNotExist ? kErrServiceMarkedForDelete : read;
    }
    // A service that is not stopped only gets the flag; its key and record stay until
    // SettleService finds it stopped.
    if (!IsStopped(ReadRecord(service.root, service.name))) {
        return MarkForDelete(registry, service.name);
    }
    const WinError error = DeleteServiceKey(registry, service.name);
    RemoveRecord(service.root, service.name);
    return error;
}

WinError ChangeFailureActions(const ServiceHandle& service, const FailureActionsChange& change) {
    bool restarts = false;
    if (change.actions) {
        // Types are checked before rights, so a type above 3 gives 87 even on a handle that may
        // change nothing. Without a list, `restarts` stays false and kServiceStart is not needed.
        for (const FailureAction& action : *change.actions) {
            restarts = restarts || action.type == kActionRestart;
            if (action.type > kActionRunCommand) {
                return kErrInvalidParameter;
            }
        }
    }
    if (!Has(service, kServiceChangeConfig) || (restarts && !Has(service, kServiceStart))) {
        return kErrAccessDenied;
    }
    hostreg::Registry registry = OpenRegistryAt(service.root);
    ServiceConfig config;
    const WinError read = ReadServiceConfig(registry, service.name, config);
    if (read != kOk || config.markedForDelete) {
        return read == kOk || read == kErrServiceDoesNotExist ? kErrServiceMarkedForDelete : read;
    }
    return WriteFailureActions(registry, service.name, change);
}

}  // namespace kyt::hostscm
