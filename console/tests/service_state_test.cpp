// The console's reading of the two services on a real host machine: the states it tells
// apart, and that it asks with read-only rights, which a program without administrator
// rights is granted.
#include <gtest/gtest.h>

#include "console/state/service_state.h"
#include "platform/services.h"
#include "platform/tests/temp_machine.h"

namespace kyt::console {
namespace {

void Register(const std::string& name, std::uint32_t type) {
    os::ServiceManager& services = os::Services();
    os::ScopedScHandle manager;
    ASSERT_EQ(services.OpenManagerA("", os::kScManagerAllAccess, manager.out()), 0u);
    os::ServiceDefinitionA definition;
    definition.name = name;
    definition.serviceType = type;
    definition.binaryPath = "C:\\KytSoft\\Guard\\" + name + ".exe";
    os::ScopedScHandle service;
    ASSERT_EQ(services.CreateA(manager.get(), definition, service.out()), 0u);
}

TEST(ConsoleServiceState, ReadWithReadOnlyRightsByAProgramWithoutAdministratorRights) {
    os::host::TempMachine machine;
    ASSERT_EQ(machine.created(), os::kErrorSuccess);
    Register("KytGdSvc", os::kServiceWin32OwnProcess);
    Register("KytGuard", os::kServiceKernelDriver);
    ASSERT_EQ(os::host::ChangeMachineSetting(machine.root(), "admin", "0"), 0u);
    os::host::UseMachineRoot(machine.root());

    // Full rights are refused here, so a reading that asked for more would fail.
    os::ScopedScHandle manager;
    ASSERT_EQ(os::Services().OpenManagerA("", os::kScManagerAllAccess, manager.out()),
              os::kErrorAccessDenied);

    EXPECT_EQ(ReadServiceState("KytGdSvc").condition, ServiceCondition::Stopped);
    EXPECT_EQ(ReadServiceState("kytguard").condition, ServiceCondition::Stopped);
    const ServiceReading missing = ReadServiceState("KytNoSuch");
    EXPECT_EQ(missing.condition, ServiceCondition::NotInstalled);
    EXPECT_EQ(missing.error, os::kErrorServiceDoesNotExist);
}

}  // namespace
}  // namespace kyt::console
