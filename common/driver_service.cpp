/*
 * Registers a kernel driver as a demand-start file-system filter and brings up the application
 * service after an installation. RegisterDriverService clears any service of the same name,
 * creates the new one and then writes its instance keys below the service's registry key, so the
 * creation has to come first. The first failing step ends the sequence with false and leaves the
 * earlier steps in place; the next call begins by removing that service. StartAppService is
 * independent of this and relies on fixed waits.
 */
#include "common/driver_service.h"

#include <cstdint>

#include "common/process_helpers.h"
#include "common/service_control.h"
#include "common/trace.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/sleep.h"

namespace kyt {
namespace {

// Ends in a backslash so that a service name can be appended directly.
constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr char kFilterGroup[] = "FSFilter Activity Monitor";
constexpr char kFilterManager[] = "FltMgr";
constexpr std::uint32_t kRemoveDelayMs = 2000;
constexpr std::uint32_t kLaunchDelayMs = 5000;
constexpr std::uint32_t kStartDelayMs = 2000;

int Code(os::WinError error) {
    return static_cast<int>(error);
}

os::WinError SetText(os::RegKey key, const std::string& name, const std::string& text) {
    // The size counts the terminating zero, as a REG_SZ value should: "abc" is written as 4 bytes.
    return os::SystemRegistry().SetValueA(key, name, os::kRegSz, text.c_str(),
                                          static_cast<std::uint32_t>(text.size() + 1));
}

void RemoveExisting(const std::string& serviceName) {
    // A first installation returns here and skips the delay. ServiceExists is also false for a
    // service that cannot be opened, and then the creation that follows has to report the problem.
    if (!ServiceExists(serviceName)) {
        return;
    }
    StopServiceByName(serviceName);
    // A stop request can return before the driver has finished unloading, and the name cannot be
    // used again while the old service is still there.
    os::Sleeps().Sleep(kRemoveDelayMs);
    DeleteServiceByName(serviceName);
}

bool CreateDriverService(const std::string& imagePath, const std::string& serviceName,
                         const std::string& displayName) {
    os::ScopedScHandle manager;
    os::WinError error = os::Services().OpenManagerA({}, os::kScManagerAllAccess, manager.out());
    if (error != os::kErrorSuccess) {
        WideTrace("OpenSCManager false %d", Code(error));
        return false;
    }
    os::ServiceDefinitionA definition;
    definition.name = serviceName;
    definition.displayName = displayName;
    definition.desiredAccess = os::kServiceAllAccess;
    definition.serviceType = os::kServiceKernelDriver;
    definition.startType = os::kServiceDemandStart;
    definition.errorControl = os::kServiceErrorIgnore;
    definition.binaryPath = imagePath;
    definition.loadOrderGroup = kFilterGroup;
    // Windows starts the services listed here before this one; a minifilter cannot register itself
    // unless the filter manager is running.
    definition.dependencies = {kFilterManager};
    os::ScopedScHandle service;
    error = os::Services().CreateA(manager.get(), definition, service.out());
    if (error != os::kErrorSuccess) {
        WideTrace("CreateService false %d", Code(error));
        return false;
    }
    return true;
}

bool WriteInstanceKey(os::RegKey instances, const std::string& instanceName,
                      const std::string& altitude) {
    os::Registry& registry = os::SystemRegistry();
    os::ScopedRegKey instance;
    os::WinError error =
        registry.CreateKeyA(instances, instanceName, os::kKeyAllAccess, instance.out(), nullptr);
    if (error != os::kErrorSuccess) {
        WideTrace("RegSetValueEx2 false %d", Code(error));
        return false;
    }
    // The altitude sets the driver's place in the stack of filters. The filter manager reads it as
    // text, not as a number.
    error = SetText(instance.get(), "Altitude", altitude);
    if (error != os::kErrorSuccess) {
        WideTrace("RegSetValueEx Altitude false %d", Code(error));
        return false;
    }
    const std::uint32_t flags = 0;
    error = registry.SetValueA(instance.get(), "Flags", os::kRegDword, &flags, sizeof flags);
    if (error != os::kErrorSuccess) {
        WideTrace("RegSetValueEx Flags false %d", Code(error));
        return false;
    }
    // Asks for the values to be written to disk now instead of at the system's leisure. The result
    // is ignored, so a failed flush still counts as success.
    registry.FlushKey(instance.get());
    return true;
}

bool WriteInstances(const std::string& serviceName, const std::string& altitude) {
    os::Registry& registry = os::SystemRegistry();
    os::ScopedRegKey instances;
    os::WinError error =
        registry.CreateKeyA(os::kHkeyLocalMachine, kServicesKey + serviceName + "\\Instances",
                            os::kKeyAllAccess, instances.out(), nullptr);
    if (error != os::kErrorSuccess) {
        WideTrace("RegCreateKeyEx false %d", Code(error));
        return false;
    }
    // "DefaultInstance" must name the subkey that holds the altitude, so the same string serves
    // for both. For a service "abc" the subkey is "Instances\abc Instance".
    const std::string instanceName = serviceName + " Instance";
    error = SetText(instances.get(), "DefaultInstance", instanceName);
    if (error != os::kErrorSuccess) {
        WideTrace("RegSetValueEx DefaultInstance false %d", Code(error));
        return false;
    }
    registry.FlushKey(instances.get());
    return WriteInstanceKey(instances.get(), instanceName, altitude);
}

}  // namespace

bool RegisterDriverService(const std::string& imagePath, const std::string& serviceName,
                           const std::string& displayName, const std::string& altitude) {
    RemoveExisting(serviceName);
    if (!CreateDriverService(imagePath, serviceName, displayName) ||
        !WriteInstances(serviceName, altitude)) {
        return false;
    }
    WideTrace(u8"驱动服务注册成功");
    return true;
}

// `installDir` comes without a trailing backslash, since one is added here. The call blocks for 7
// s in all, even when the launch failed.
void StartAppService(const std::u16string& installDir) {
    // Through the shell, hidden; started outside the service manager the program
    // registers the service and ends. A failed launch is not reported.
    std::unique_ptr<os::Process> started;
    os::SystemProcesses().StartHidden(installDir + u"\\KytGdSvc.exe", started);
    // The launched program is not waited for; this delay is all that gives it time to register the
    // service before the start below tries to open it.
    os::Sleeps().Sleep(kLaunchDelayMs);
    StartServiceByName("KytGdSvc");
    os::Sleeps().Sleep(kStartDelayMs);
}

}  // namespace kyt
