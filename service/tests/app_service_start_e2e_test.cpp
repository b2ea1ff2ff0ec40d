// StartAppService on a real host machine: the shell start registers KytGdSvc, the service
// manager then starts it.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/driver_service.h"
#include "common/service_control.h"
#include "platform/host/scm/machine_power.h"
#include "platform/services.h"
#include "platform/tests/temp_machine.h"

namespace kyt {
namespace {

TEST(StartAppService, RegistersAndStartsTheServiceFromTheInstallationFolder) {
    os::host::TempMachine machine;
    ASSERT_EQ(machine.created(), os::kErrorSuccess);
    std::filesystem::create_directories(machine.drive('C') + "/KytTest");
    // The real service program is copied in under its installed name, so that a registration made
    // from this folder has a file to start.
    std::filesystem::copy_file(KYT_SERVICE_PROGRAM, machine.drive('C') + "/KytTest/KytGdSvc.exe");

    StartAppService(u"C:\\KytTest");

    EXPECT_TRUE(ServiceExists("KytGdSvc"));
    os::ScopedScHandle manager;
    ASSERT_EQ(os::Services().OpenManager(u"", os::kScManagerAllAccess, manager.out()), 0u);
    os::ScopedScHandle service;
    ASSERT_EQ(
        os::Services().Open(manager.get(), u"KytGdSvc", os::kServiceQueryStatus, service.out()),
        0u);
    os::ServiceStatus status;
    ASSERT_EQ(os::Services().QueryStatus(service.get(), status), 0u);
    // RUNNING can be seen here before the driver is up, as ServiceMain reports it ahead of
    // StartProtection's waits.
    EXPECT_EQ(status.currentState, os::kServiceRunning);
    // The service's worker loops do not end by themselves, so the machine is shut down before its
    // TempMachine goes out of scope.
    hostscm::ShutdownMachine(machine.root());
}

}  // namespace
}  // namespace kyt
