// Host service control manager: the machine's manager engine (platform/host/scm) behind
// Windows-style handles. The calling program's rights are the machine's "admin" setting.
#include <variant>

#include "platform/host/machine/machine.h"
#include "platform/host/machine/program_launch.h"
#include "platform/host/scm/dispatcher.h"
#include "platform/host/scm/manager.h"
#include "platform/host/seam/handle_table.h"
#include "platform/services.h"
#include "platform/text_codec.h"

namespace kyt::os {
namespace {

using Opened = std::variant<hostscm::ManagerHandle, hostscm::ServiceHandle>;

std::u16string FromAnsi(std::string_view text) {
    TextCodec& codec = DefaultArea<TextCodec>();  // what Windows' A functions convert with
    std::u16string wide;
    codec.ToWide(codec.AnsiCodePage(), text, wide);
    return wide;
}

// The fields are matched by position, so their order here must follow the declaration of the
// engine's struct; swapping two of them would still compile.
hostscm::ServiceStatus ToEngine(const ServiceStatus& s) {
    return {s.serviceType,
            s.currentState,
            s.controlsAccepted,
            s.win32ExitCode,
            s.serviceSpecificExitCode,
            s.checkPoint,
            s.waitHint};
}

// The way back, under the same rule of field order.
ServiceStatus FromEngine(const hostscm::ServiceStatus& s) {
    return {s.serviceType,
            s.currentState,
            s.controlsAccepted,
            s.win32ExitCode,
            s.serviceSpecificExitCode,
            s.checkPoint,
            s.waitHint};
}

// The desired access is left out on purpose: it belongs to the handle, not to the stored service,
// and Create passes it on separately.
hostscm::ServiceParams ToEngine(const ServiceDefinition& d) {
    hostscm::ServiceParams p;
    p.name = d.name;
    p.displayName = d.displayName;
    p.serviceType = d.serviceType;
    p.startType = d.startType;
    p.errorControl = d.errorControl;
    p.imagePath = d.binaryPath;
    p.loadOrderGroup = d.loadOrderGroup;
    p.dependencies = d.dependencies;
    p.startName = d.startName;
    return p;
}

// Converts the texts one by one and copies the numbers as they are. The desired access is kept
// here, because Create reads it from the wide definition.
ServiceDefinition FromAnsi(const ServiceDefinitionA& a) {
    ServiceDefinition d;
    d.name = FromAnsi(a.name);
    d.displayName = FromAnsi(a.displayName);
    d.desiredAccess = a.desiredAccess;
    d.serviceType = a.serviceType;
    d.startType = a.startType;
    d.errorControl = a.errorControl;
    d.binaryPath = FromAnsi(a.binaryPath);
    d.loadOrderGroup = FromAnsi(a.loadOrderGroup);
    for (const std::string& dependency : a.dependencies) {
        d.dependencies.push_back(FromAnsi(dependency));
    }
    d.startName = FromAnsi(a.startName);
    return d;
}

hostscm::FailureActionsChange ToEngine(const FailureActionsChange& c) {
    hostscm::FailureActionsChange e;
    e.resetPeriodSeconds = c.resetPeriodSeconds;
    e.rebootMessage = c.rebootMessage;
    e.command = c.command;
    // No list and an empty list stay distinct: without actions e.actions remains unset, while an
    // empty list still gets a list from emplace, with nothing in it.
    if (c.actions) {
        e.actions.emplace();
        for (const ScAction& a : *c.actions) {
            e.actions->push_back({a.type, a.delayMs});
        }
    }
    return e;
}

class HostServices final : public ServiceManager {
  public:
    // The one place where the caller's rights are worked out; later calls go by the opened handle
    // and do not look at the machine's settings again.
    WinError OpenManager(std::u16string_view database, std::uint32_t access,
                         ScHandle& manager) override {
        manager = kNoScHandle;
        std::shared_ptr<const host::Machine> machine = host::CurrentMachine();
        hostscm::ManagerHandle opened;
        // A program started elevated is an administrator as well, as its token is.
        const bool administrator =
            machine->Settings().administrator || host::StartedElevated(*machine);
        WinError error =
            hostscm::OpenManager(machine->Root(), database, access, administrator, opened);
        if (error == kErrorSuccess) {
            // Stored as the manager alternative of Opened, which is what Find later checks.
            manager = handles_.Insert(std::move(opened));
        }
        return error;
    }
    WinError OpenManagerA(std::string_view database, std::uint32_t access,
                          ScHandle& manager) override {
        return OpenManager(FromAnsi(database), access, manager);
    }

    // The manager argument must be a manager handle; an open service handle is refused like an
    // unknown one.
    WinError Create(ScHandle manager, const ServiceDefinition& definition,
                    ScHandle& service) override {
        service = kNoScHandle;
        hostscm::ManagerHandle m;
        if (!Find(manager, m)) {
            return kErrorInvalidHandle;
        }
        hostscm::ServiceHandle opened;
        // The access asked for applies to the service handle that creation returns.
        WinError error =
            hostscm::CreateService(m, ToEngine(definition), definition.desiredAccess, opened);
        return Added(error, std::move(opened), service);
    }
    WinError CreateA(ScHandle manager, const ServiceDefinitionA& definition,
                     ScHandle& service) override {
        // With the texts converted, the wide method does the rest, so both forms share the same
        // checks and errors.
        return Create(manager, FromAnsi(definition), service);
    }

    WinError Open(ScHandle manager, std::u16string_view name, std::uint32_t access,
                  ScHandle& service) override {
        // Cleared before the first check, as Added writes it only on success.
        service = kNoScHandle;
        hostscm::ManagerHandle m;
        if (!Find(manager, m)) {
            return kErrorInvalidHandle;
        }
        hostscm::ServiceHandle opened;
        WinError error = hostscm::OpenService(m, name, access, opened);
        return Added(error, std::move(opened), service);
    }
    WinError OpenA(ScHandle manager, std::string_view name, std::uint32_t access,
                   ScHandle& service) override {
        return Open(manager, FromAnsi(name), access, service);
    }

    WinError Start(ScHandle service, const std::vector<std::u16string>& arguments) override {
        hostscm::ServiceHandle s;
        // A handle that is closed or of the wrong kind is answered here and does not reach the
        // engine.
        return Find(service, s) ? hostscm::StartService(s, arguments) : kErrorInvalidHandle;
    }

    WinError Control(ScHandle service, std::uint32_t control, ServiceStatus& status) override {
        // Cleared first, so that errors which bring no status leave zeros and not old values.
        status = {};
        hostscm::ServiceHandle s;
        if (!Find(service, s)) {
            return kErrorInvalidHandle;
        }
        hostscm::ServiceStatus reported;
        WinError error = hostscm::ControlService(s, control, reported);
        // As in Windows, these three refusals also report the service's current status, so a
        // caller told that a service is not active can still read its state.
        bool filled = error == kErrorSuccess || error == kErrorInvalidServiceControl ||
                      error == kErrorServiceCannotAcceptCtrl || error == kErrorServiceNotActive;
        if (filled) {
            status = FromEngine(reported);
        }
        return error;
    }

    WinError QueryStatus(ScHandle service, ServiceStatus& status) override {
        status = {};
        hostscm::ServiceHandle s;
        if (!Find(service, s)) {
            return kErrorInvalidHandle;
        }
        hostscm::ServiceStatus reported;
        WinError error = hostscm::QueryServiceStatus(s, reported);
        // Unlike Control, a failed query has no status to pass on.
        if (error == kErrorSuccess) {
            status = FromEngine(reported);
        }
        return error;
    }

    // The handle stays in the table after the deletion, so the caller still has to close it.
    WinError Delete(ScHandle service) override {
        hostscm::ServiceHandle s;
        return Find(service, s) ? hostscm::DeleteService(s) : kErrorInvalidHandle;
    }

    WinError ChangeFailureActions(ScHandle service, const FailureActionsChange& change) override {
        hostscm::ServiceHandle s;
        return Find(service, s) ? hostscm::ChangeFailureActions(s, ToEngine(change))
                                : kErrorInvalidHandle;
    }

    // Serves manager and service handles alike, since both live in the same table.
    WinError Close(ScHandle handle) override {
        return handles_.Erase(handle) ? kErrorSuccess : kErrorInvalidHandle;
    }

    // Hands the entries over in the caller's order. The list is a local, which lasts until
    // RunDispatcher returns.
    WinError StartDispatcher(const std::vector<ServiceTableEntry>& table) override {
        std::vector<hostscm::DispatchEntry> entries;
        for (const ServiceTableEntry& entry : table) {
            entries.push_back({entry.name, entry.main});
        }
        return hostscm::RunDispatcher(entries);
    }

    WinError RegisterControlHandler(std::u16string_view name, ControlHandlerFunction handler,
                                    StatusHandle& status) override {
        hostscm::StatusHandle handle = 0;
        WinError error = hostscm::RegisterControlHandler(name, handler, handle);
        // Zero is the failure value. On success this is the engine's own handle number in another
        // type, not an entry of handles_.
        status = StatusHandle{error == kErrorSuccess ? handle : 0};
        return error;
    }

    WinError SetStatus(StatusHandle handle, const ServiceStatus& status) override {
        // The cast undoes the wrapping done in RegisterControlHandler, so no lookup in the table
        // is needed.
        return hostscm::ReportServiceStatus(static_cast<hostscm::StatusHandle>(handle),
                                            ToEngine(status));
    }

  private:
    // The handle's state when it is open and of the kind asked for.
    template <class Kind>
    bool Find(ScHandle handle, Kind& out) {
        // Filled from the table first and checked for its kind afterwards, so out changes only
        // when both tests pass. Asking for a ManagerHandle with a service's handle therefore
        // returns false.
        Opened opened;
        if (!handles_.Find(handle, opened) || !std::holds_alternative<Kind>(opened)) {
            return false;
        }
        out = std::get<Kind>(std::move(opened));
        return true;
    }

    // The common ending of Create and Open. On an error the opened state is dropped and service
    // keeps the kNoScHandle its caller has set.
    WinError Added(WinError error, hostscm::ServiceHandle opened, ScHandle& service) {
        if (error == kErrorSuccess) {
            service = handles_.Insert(std::move(opened));
        }
        return error;
    }

    // One table for both kinds, so an open handle value stands for either a manager or a service,
    // not both.
    host::HandleTable<ScHandle, Opened> handles_{0x1000};
};

}  // namespace

template <>
ServiceManager& DefaultArea<ServiceManager>() {
    // Handles live in this single object, so the whole process shares them.
    static HostServices services;
    return services;
}

}  // namespace kyt::os
