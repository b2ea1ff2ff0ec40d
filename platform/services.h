// Seam area: the service control manager, as the programs call it — OpenSCManagerW/A,
// CreateServiceW/A, OpenServiceW/A, StartServiceW, ControlService, QueryServiceStatus,
// DeleteService, ChangeServiceConfig2W (failure actions), CloseServiceHandle — and the
// service program's side: StartServiceCtrlDispatcherW, RegisterServiceCtrlHandlerW,
// SetServiceStatus. Results are Windows error codes; the A forms take texts in the system
// ANSI code page, as Windows does. Only the local machine's manager is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

// A manager or service handle (SC_HANDLE) and a status handle (SERVICE_STATUS_HANDLE).
enum class ScHandle : std::uintptr_t {};
inline constexpr ScHandle kNoScHandle{0};
enum class StatusHandle : std::uintptr_t {};
inline constexpr StatusHandle kNoStatusHandle{0};

inline constexpr WinError kErrorServiceRequestTimeout = 1053;
inline constexpr WinError kErrorInvalidServiceControl = 1052;
inline constexpr WinError kErrorServiceAlreadyRunning = 1056;
inline constexpr WinError kErrorServiceDisabled = 1058;
inline constexpr WinError kErrorServiceDoesNotExist = 1060;
inline constexpr WinError kErrorServiceCannotAcceptCtrl = 1061;
inline constexpr WinError kErrorServiceNotActive = 1062;
inline constexpr WinError kErrorFailedServiceControllerConnect = 1063;
inline constexpr WinError kErrorDatabaseDoesNotExist = 1065;
inline constexpr WinError kErrorServiceMarkedForDelete = 1072;
inline constexpr WinError kErrorServiceExists = 1073;
// The start error that the programs read as a driver that failed to load.
inline constexpr WinError kErrorDriverLoadFailed = 557;

// Access rights.
inline constexpr std::uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr std::uint32_t kServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t kServiceStart = 0x0010;
inline constexpr std::uint32_t kServiceStop = 0x0020;
inline constexpr std::uint32_t kServiceAllAccess = 0xF01FF;

// Service types, start types, error control.
inline constexpr std::uint32_t kServiceKernelDriver = 0x01;
inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kServiceAutoStart = 2;
inline constexpr std::uint32_t kServiceDemandStart = 3;
inline constexpr std::uint32_t kServiceErrorIgnore = 0;
inline constexpr std::uint32_t kServiceErrorNormal = 1;

// States, controls and the controls a service accepts.
inline constexpr std::uint32_t kServiceStopped = 1;
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;
inline constexpr std::uint32_t kServiceControlStop = 1;
inline constexpr std::uint32_t kServiceControlInterrogate = 4;
inline constexpr std::uint32_t kServiceControlShutdown = 5;
inline constexpr std::uint32_t kServiceAcceptStop = 0x1;
inline constexpr std::uint32_t kServiceAcceptShutdown = 0x4;

// Failure action types.
inline constexpr std::uint32_t kScActionNone = 0;
inline constexpr std::uint32_t kScActionRestart = 1;

// SERVICE_STATUS.
struct ServiceStatus {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

// CreateService's arguments after the manager handle; no tag, no password.
template <class Text>
struct BasicServiceDefinition {
    Text name;
    Text displayName;  // empty: none
    std::uint32_t desiredAccess = kServiceAllAccess;
    std::uint32_t serviceType = kServiceWin32OwnProcess;
    std::uint32_t startType = kServiceDemandStart;
    std::uint32_t errorControl = kServiceErrorNormal;
    Text binaryPath;  // the command line, or a driver's file
    Text loadOrderGroup;
    std::vector<Text> dependencies;
    Text startName;  // empty: LocalSystem
};
using ServiceDefinition = BasicServiceDefinition<std::u16string>;
using ServiceDefinitionA = BasicServiceDefinition<std::string>;

struct ScAction {
    std::uint32_t type = kScActionNone;
    std::uint32_t delayMs = 0;
};

// SERVICE_FAILURE_ACTIONSW: a field left empty (nullopt) keeps what is stored, an empty
// text or list removes it.
struct FailureActionsChange {
    std::uint32_t resetPeriodSeconds = 0;
    std::optional<std::u16string> rebootMessage;
    std::optional<std::u16string> command;
    std::optional<std::vector<ScAction>> actions;
};

// A ServiceMain; the arguments start with the service's name, as Windows passes them.
using ServiceMainFunction = void (*)(const std::vector<std::u16string>& arguments);
using ControlHandlerFunction = void (*)(std::uint32_t control);

struct ServiceTableEntry {
    std::u16string name;
    ServiceMainFunction main = nullptr;
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;

    // OpenSCManager on the local machine: `database` empty or "ServicesActive" (any
    // case); 1065 for another name.
    virtual WinError OpenManager(std::u16string_view database, std::uint32_t access,
                                 ScHandle& manager) = 0;
    virtual WinError OpenManagerA(std::string_view database, std::uint32_t access,
                                  ScHandle& manager) = 0;
    // CreateService: 1073 when the name (or display name) is taken, 1072 while a service of
    // that name waits for its deletion.
    virtual WinError Create(ScHandle manager, const ServiceDefinition& definition,
                            ScHandle& service) = 0;
    virtual WinError CreateA(ScHandle manager, const ServiceDefinitionA& definition,
                             ScHandle& service) = 0;
    // OpenService: names compare without regard to case; 1060 when there is none.
    virtual WinError Open(ScHandle manager, std::u16string_view name, std::uint32_t access,
                          ScHandle& service) = 0;
    virtual WinError OpenA(ScHandle manager, std::string_view name, std::uint32_t access,
                           ScHandle& service) = 0;

    // StartServiceW: 1056 when it runs already.
    virtual WinError Start(ScHandle service, const std::vector<std::u16string>& arguments) = 0;
    // ControlService. `status` is the service's latest status on success and when the
    // control is refused for the service's state (1052, 1061, 1062); else all zero.
    virtual WinError Control(ScHandle service, std::uint32_t control, ServiceStatus& status) = 0;
    virtual WinError QueryStatus(ScHandle service, ServiceStatus& status) = 0;
    // DeleteService: marks it; it goes when it has stopped and its last handle is closed.
    virtual WinError Delete(ScHandle service) = 0;
    // ChangeServiceConfig2W with SERVICE_CONFIG_FAILURE_ACTIONS.
    virtual WinError ChangeFailureActions(ScHandle service, const FailureActionsChange& change) = 0;
    // CloseServiceHandle; 6 for a handle that is not open.
    virtual WinError Close(ScHandle handle) = 0;

    // StartServiceCtrlDispatcherW: returns once every service of the table has stopped;
    // 1063 at once in a program that the manager did not start.
    virtual WinError StartDispatcher(const std::vector<ServiceTableEntry>& table) = 0;
    // RegisterServiceCtrlHandlerW, from a ServiceMain of the table.
    virtual WinError RegisterControlHandler(std::u16string_view name,
                                            ControlHandlerFunction handler,
                                            StatusHandle& status) = 0;
    virtual WinError SetStatus(StatusHandle handle, const ServiceStatus& status) = 0;
};

template <>
ServiceManager& DefaultArea<ServiceManager>();

inline ServiceManager& Services() {
    return Seam<ServiceManager>::Get();
}

// Closes a manager or service handle when it goes out of scope.
class ScopedScHandle {
  public:
    ScopedScHandle() = default;
    explicit ScopedScHandle(ScHandle handle) : handle_(handle) {}
    ~ScopedScHandle() { Close(); }
    ScopedScHandle(const ScopedScHandle&) = delete;
    ScopedScHandle& operator=(const ScopedScHandle&) = delete;

    ScHandle get() const { return handle_; }
    // For the out-parameter of the Open / Create calls; closes what was held first.
    ScHandle& out() {
        Close();
        return handle_;
    }
    void Close() {
        if (handle_ != kNoScHandle) {
            Services().Close(handle_);
            handle_ = kNoScHandle;
        }
    }

  private:
    ScHandle handle_ = kNoScHandle;
};

}  // namespace kyt::os
