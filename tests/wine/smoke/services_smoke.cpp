// Services through the seam and the service helpers under Wine's service manager: a test
// service of this suite created, opened in another letter case, started, queried, stopped
// and deleted; CreateServiceA's dependency list stored exactly.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tests/wine/smoke/check.h"

namespace {

namespace os = kyt::os;

// The helpers that take narrow names repeat this name as a literal, so a change here must be made
// there too.
constexpr char16_t kName[] = u"KytWineTestSvc";

// Polls for up to about 10 seconds, 100 tries 100 ms apart; a failed query counts as not there
// yet. It returns the last state seen instead of a yes or no, so that the caller's check prints
// where the service got stuck.
std::uint32_t WaitForState(os::ScHandle service, std::uint32_t state) {
    os::ServiceStatus status;
    for (int i = 0; i < 100; ++i) {
        if (os::Services().QueryStatus(service, status) == os::kErrorSuccess &&
            status.currentState == state) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status.currentState;
}

void Create(os::ScHandle manager) {
    os::ServiceDefinition definition;
    definition.name = kName;
    definition.displayName = kName;
    // The quotes keep a folder with spaces in one piece. The image path read back below must still
    // contain them.
    definition.binaryPath = u"\"" + kyt::GetModuleFolder() + u"kyt_wine_test_service.exe\"";
    os::ScopedScHandle service;
    KYT_CHECK_EQ(os::Services().Create(manager, definition, service.out()), os::kErrorSuccess);
    os::ScopedScHandle again;
    // The same definition a second time must be refused, leaving the first service as it was.
    KYT_CHECK_EQ(os::Services().Create(manager, definition, again.out()), os::kErrorServiceExists);
    std::u16string image;
    KYT_CHECK(kyt::GetServiceImagePath(kName, image));
    KYT_CHECK_EQ(image, definition.binaryPath);
}

// Expects the service freshly created and stopped, and leaves it stopped for Delete. Its handle
// closes on return, which matters because Windows only marks a service for deletion while handles
// to it are open.
void StartAndStop(os::ScHandle manager) {
    os::ScopedScHandle service;
    // The manager ignores the letter case of names.
    KYT_CHECK_EQ(
        os::Services().Open(manager, u"kytwinetestsvc", os::kServiceAllAccess, service.out()),
        os::kErrorSuccess);
    os::ServiceStatus status;
    KYT_CHECK_EQ(os::Services().QueryStatus(service.get(), status), os::kErrorSuccess);
    KYT_CHECK_EQ(status.currentState, os::kServiceStopped);
    KYT_CHECK(kyt::StartServiceByName("KytWineTestSvc"));
    // A service may pass through a pending state first, so the next checks wait until it is really
    // running.
    KYT_CHECK_EQ(WaitForState(service.get(), os::kServiceRunning), os::kServiceRunning);
    // The seam reports the exact error for a second start, while the helper below turns the same
    // case into false.
    KYT_CHECK_EQ(os::Services().Start(service.get(), {}), os::kErrorServiceAlreadyRunning);
    KYT_CHECK(!kyt::StartServiceByName("KYTWINETESTSVC"));  // already running
    KYT_CHECK(kyt::ServiceExists("KytWineTestSvc"));
    KYT_CHECK(kyt::StopServiceByName("KytWineTestSvc"));
    KYT_CHECK_EQ(WaitForState(service.get(), os::kServiceStopped), os::kServiceStopped);
    // The raw stop request fails on a stopped service, unlike the helper, which accepts it.
    KYT_CHECK_EQ(os::Services().Control(service.get(), os::kServiceControlStop, status),
                 os::kErrorServiceNotActive);
    KYT_CHECK_EQ(status.currentState, os::kServiceStopped);
    // A stopped service counts as stopped.
    KYT_CHECK(kyt::StopServiceByName("KytWineTestSvc"));
    os::FailureActionsChange change;
    // Three restarts without delay. Windows asks for the start right on the handle when a restart
    // action is set, which the full access used in Open includes.
    change.actions = std::vector<os::ScAction>(3, {os::kScActionRestart, 0});
    KYT_CHECK_EQ(os::Services().ChangeFailureActions(service.get(), change), os::kErrorSuccess);
}

// Must come after StartAndStop, with the service stopped and its handles closed, or the name could
// still exist when it is looked up.
void Delete(os::ScHandle manager) {
    KYT_CHECK(kyt::DeleteServiceByName("KytWineTestSvc"));
    KYT_CHECK(!kyt::ServiceExists("KytWineTestSvc"));
    os::ScopedScHandle service;
    KYT_CHECK_EQ(os::Services().Open(manager, kName, os::kServiceAllAccess, service.out()),
                 os::kErrorServiceDoesNotExist);
    // For a service that doesn't exist, stop and delete both return false, whereas stopping an
    // existing but stopped one returned true.
    KYT_CHECK(!kyt::StopServiceByName("KytWineTestSvc"));
    KYT_CHECK(!kyt::DeleteServiceByName("KytWineTestSvc"));
}

// The stored dependency list of a service created with the A form.
std::u16string StoredDependencies(const char16_t* name) {
    // Reads the registry directly, so the list is seen just as the service manager stored it.
    os::ScopedRegKey key;
    const std::u16string path = std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\") + name;
    if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, path, os::kKeyRead, key.out()) !=
        os::kErrorSuccess) {
        return u"<no key>";
    }
    char16_t data[64] = {};
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    if (os::SystemRegistry().QueryValue(key.get(), u"DependOnService", &type, data, &size) !=
            os::kErrorSuccess ||
        type != os::kRegMultiSz) {
        return u"<no value>";
    }
    // The length comes from the byte count, because the list has terminators inside it and
    // building from the pointer alone would end after the first name.
    return std::u16string(data, size / sizeof(char16_t));
}

// Covers how the narrow create call joins its dependency names. The driver service is only
// registered and deleted here, never started.
void NarrowDependencies(os::ScHandle manager) {
    os::ServiceDefinitionA definition;
    definition.name = "KytWineDepSvc";
    definition.serviceType = os::kServiceKernelDriver;
    definition.errorControl = os::kServiceErrorIgnore;
    definition.binaryPath = "C:\\windows\\system32\\drivers\\KytWineDep.sys";
    definition.loadOrderGroup = "FSFilter Activity Monitor";
    definition.dependencies = {"FltMgr", "KytWineOther"};
    {
        // The inner scope closes the handle before the delete below, so the service can go at
        // once.
        os::ScopedScHandle service;
        KYT_CHECK_EQ(os::Services().CreateA(manager, definition, service.out()), os::kErrorSuccess);
    }
    // The length is given because the literal holds zeros: 6 + 1 for the first name, 12 + 1 for
    // the second and 1 to end the list make 21.
    KYT_CHECK_EQ(StoredDependencies(u"KytWineDepSvc"),
                 std::u16string(u"FltMgr\0KytWineOther\0\0", 21));
    KYT_CHECK(kyt::DeleteServiceByName("KytWineDepSvc"));
}

}  // namespace

int main() {
    os::ScopedScHandle manager;
    KYT_CHECK_EQ(
        os::Services().OpenManager(u"ServicesActive", os::kScManagerAllAccess, manager.out()),
        os::kErrorSuccess);
    // A service left over from an earlier run shows up here, before Create would fail on it. The
    // steps after this build on each other and must keep their order.
    KYT_CHECK(!kyt::ServiceExists("KytWineTestSvc"));
    Create(manager.get());
    StartAndStop(manager.get());
    Delete(manager.get());
    NarrowDependencies(manager.get());
    // Started by hand, a service program's dispatcher is refused at once.
    KYT_CHECK_EQ(os::Services().StartDispatcher({{u"KytWineTestSvc", nullptr}}),
                 os::kErrorFailedServiceControllerConnect);
    return kyt::wine::Finish("kyt_wine_services");
}
