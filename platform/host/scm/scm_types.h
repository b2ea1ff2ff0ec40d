// Windows service control manager values as the host machine's manager uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyt::hostscm {

// Results are Windows error codes, so the seam hands them on unchanged.
using WinError = std::uint32_t;

inline constexpr WinError kOk = 0;
inline constexpr WinError kErrFileNotFound = 2;
inline constexpr WinError kErrPathNotFound = 3;
inline constexpr WinError kErrAccessDenied = 5;
inline constexpr WinError kErrInvalidHandle = 6;
inline constexpr WinError kErrInvalidParameter = 87;
inline constexpr WinError kErrInvalidName = 123;
inline constexpr WinError kErrBadExeFormat = 193;
inline constexpr WinError kErrInvalidServiceControl = 1052;
inline constexpr WinError kErrServiceRequestTimeout = 1053;
inline constexpr WinError kErrServiceAlreadyRunning = 1056;
inline constexpr WinError kErrServiceDisabled = 1058;
inline constexpr WinError kErrServiceDoesNotExist = 1060;
inline constexpr WinError kErrServiceCannotAcceptCtrl = 1061;
inline constexpr WinError kErrServiceNotActive = 1062;
inline constexpr WinError kErrFailedServiceControllerConnect = 1063;
inline constexpr WinError kErrDatabaseDoesNotExist = 1065;
inline constexpr WinError kErrProcessAborted = 1067;
inline constexpr WinError kErrCircularDependency = 1059;
inline constexpr WinError kErrServiceDependencyFail = 1068;
inline constexpr WinError kErrServiceMarkedForDelete = 1072;
inline constexpr WinError kErrServiceExists = 1073;
inline constexpr WinError kErrServiceDependencyDeleted = 1075;
inline constexpr WinError kErrServiceNeverStarted = 1077;

// Service types.
inline constexpr std::uint32_t kKernelDriver = 0x1;
inline constexpr std::uint32_t kWin32OwnProcess = 0x10;

// Start types and error control.
inline constexpr std::uint32_t kBootStart = 0;
inline constexpr std::uint32_t kSystemStart = 1;
inline constexpr std::uint32_t kAutoStart = 2;
inline constexpr std::uint32_t kDemandStart = 3;
inline constexpr std::uint32_t kDisabled = 4;
inline constexpr std::uint32_t kErrorControlCritical = 3;

// States.
inline constexpr std::uint32_t kStopped = 1;
inline constexpr std::uint32_t kStartPending = 2;
inline constexpr std::uint32_t kStopPending = 3;
inline constexpr std::uint32_t kRunning = 4;
inline constexpr std::uint32_t kPaused = 7;

// Controls and the accept bits that admit them.
inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlPause = 2;
inline constexpr std::uint32_t kControlContinue = 3;
inline constexpr std::uint32_t kControlInterrogate = 4;
inline constexpr std::uint32_t kControlShutdown = 5;
inline constexpr std::uint32_t kAcceptStop = 0x1;
inline constexpr std::uint32_t kAcceptPauseContinue = 0x2;
inline constexpr std::uint32_t kAcceptShutdown = 0x4;

// Manager access rights.
inline constexpr std::uint32_t kManagerConnect = 0x1;
inline constexpr std::uint32_t kManagerCreateService = 0x2;
inline constexpr std::uint32_t kManagerEnumerateService = 0x4;
inline constexpr std::uint32_t kManagerQueryLockStatus = 0x10;
inline constexpr std::uint32_t kManagerAllAccess = 0xF003F;

// Service access rights.
inline constexpr std::uint32_t kServiceQueryConfig = 0x1;
inline constexpr std::uint32_t kServiceChangeConfig = 0x2;
inline constexpr std::uint32_t kServiceQueryStatus = 0x4;
inline constexpr std::uint32_t kServiceEnumerateDependents = 0x8;
inline constexpr std::uint32_t kServiceStart = 0x10;
inline constexpr std::uint32_t kServiceStop = 0x20;
inline constexpr std::uint32_t kServicePauseContinue = 0x40;
inline constexpr std::uint32_t kServiceInterrogate = 0x80;
inline constexpr std::uint32_t kServiceUserDefinedControl = 0x100;
inline constexpr std::uint32_t kServiceAllAccess = 0xF01FF;
inline constexpr std::uint32_t kDeleteAccess = 0x10000;
inline constexpr std::uint32_t kReadControl = 0x20000;
inline constexpr std::uint32_t kMaximumAllowed = 0x02000000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericExecute = 0x20000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kGenericRead = 0x80000000;

// Failure action types and the "never" reset period.
inline constexpr std::uint32_t kActionNone = 0;
inline constexpr std::uint32_t kActionRestart = 1;
inline constexpr std::uint32_t kActionReboot = 2;
inline constexpr std::uint32_t kActionRunCommand = 3;
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// SERVICE_STATUS.
struct ServiceStatus {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = kStopped;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

// SERVICE_STATUS_PROCESS: the status and the process that runs the service (0 when none).
struct ServiceStatusProcess {
    ServiceStatus status;
    std::uint32_t processId = 0;
};

// CreateService's inputs (the wide form; the seam converts CreateServiceA's texts).
struct ServiceParams {
    std::u16string name;
    std::u16string displayName;  // empty: none written
    std::uint32_t serviceType = kWin32OwnProcess;
    std::uint32_t startType = kDemandStart;
    std::uint32_t errorControl = 1;
    std::u16string imagePath;  // a command line for own-process services, a path for drivers
    std::u16string loadOrderGroup;
    std::vector<std::u16string> dependencies;  // "+Name" names a group
    std::u16string startName;                  // account; empty: LocalSystem for own-process
};

// QUERY_SERVICE_CONFIG.
struct ServiceConfig {
    std::uint32_t serviceType = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
    std::u16string imagePath;
    std::u16string loadOrderGroup;
    std::vector<std::u16string> dependencies;
    std::u16string startName;
    std::u16string displayName;  // the service name when none is stored
    bool markedForDelete = false;
};

struct FailureAction {
    std::uint32_t type = kActionNone;
    std::uint32_t delayMs = 0;
};

// SERVICE_FAILURE_ACTIONSW. For a change, a field left empty (nullopt) keeps what is
// stored; an empty text or list removes it; the reset period is used only with actions.
struct FailureActionsChange {
    std::uint32_t resetPeriodSeconds = 0;
    std::optional<std::u16string> rebootMessage;
    std::optional<std::u16string> command;
    std::optional<std::vector<FailureAction>> actions;
};

struct FailureActions {
    std::uint32_t resetPeriodSeconds = 0;
    std::u16string rebootMessage;
    std::u16string command;
    std::vector<FailureAction> actions;
};

}  // namespace kyt::hostscm
