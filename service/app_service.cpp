/*
 * Registers a Windows service and sets it to restart after a failure, both through the service
 * manager. Registration looks for an existing service first, creates one if there is none, and
 * writes the description to the registry only after the creation succeeded. The restart setting is
 * a separate step that opens the service by name, so the service must exist by then. Registration
 * reports a failure by its result and a trace; the description and restart steps fail silently.
 */
#include "service/app_service.h"

#include <cstdint>

#include "common/service_control.h"
#include "common/trace.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace kyt {
namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
// SC_MANAGER_ALL_ACCESS's value, which includes SERVICE_CHANGE_CONFIG.
constexpr std::uint32_t kChangeConfigAccess = 0xF003F;
constexpr int kRestartActions = 3;

int Code(os::WinError error) {
    return static_cast<int>(error);
}

void WriteDescription(const std::string& serviceName, const std::string& description) {
    os::ScopedRegKey key;
    if (os::SystemRegistry().OpenKeyA(os::kHkeyLocalMachine, kServicesKey + serviceName,
                                      os::kKeySetValue, key.out()) != os::kErrorSuccess) {
        return;
    }
    // The length of a REG_SZ value counts its terminating zero, hence the + 1: "abc" is stored as
    // 4 bytes.
    os::SystemRegistry().SetValueA(key.get(), "Description", os::kRegSz, description.c_str(),
                                   static_cast<std::uint32_t>(description.size() + 1));
}

}  // namespace

int RegisterAppService(const std::string& programPath, const std::string& serviceName,
                       const std::string& displayName, const std::string& description) {
    // An existing service is left as it is: a different path, display name or description passed
    // here is not applied to it.
    if (ServiceExists(serviceName)) {
        WideTrace(u8"RegisterSer 服务已经存在");
        return 1;
    }
    {
        os::ScopedScHandle manager;
        os::WinError error = os::Services().OpenManager({}, os::kScManagerAllAccess, manager.out());
        if (error != os::kErrorSuccess) {
            WideTrace("OpenSCManager FALSE %d", Code(error));
            return 0;
        }
        os::ServiceDefinitionA definition;
        definition.name = serviceName;
        definition.displayName = displayName;
        definition.desiredAccess = os::kServiceAllAccess;
        definition.serviceType = os::kServiceWin32OwnProcess;
        definition.startType = os::kServiceAutoStart;
        definition.errorControl = os::kServiceErrorNormal;
        // The quotes keep a path with blanks in one piece; without them Windows could try
        // C:\Program for C:\Program Files\x.exe.
        definition.binaryPath = "\"" + programPath + "\"";
        os::ScopedScHandle service;
        error = os::Services().CreateA(manager.get(), definition, service.out());
        if (error != os::kErrorSuccess) {
            WideTrace("CreateService FALSE %d", Code(error));
            return 0;
        }
    }
    WriteDescription(serviceName, description);
    WideTrace(u8"应用服务注册成功");
    return 1;
}

void SetRestartOnFailure(const std::string& serviceName) {
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    if (os::Services().OpenManagerA({}, os::kScManagerAllAccess, manager.out()) !=
            os::kErrorSuccess ||
        os::Services().OpenA(manager.get(), serviceName, kChangeConfigAccess, service.out()) !=
            os::kErrorSuccess) {
        return;
    }
    os::FailureActionsChange change;
    change.resetPeriodSeconds = 0;
    // Windows repeats the last action for failures beyond the end of the list.
    change.actions = std::vector<os::ScAction>(kRestartActions, {os::kScActionRestart, 0});
    os::Services().ChangeFailureActions(service.get(), change);
}

}  // namespace kyt
