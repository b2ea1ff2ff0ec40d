/*
 * Checks the drive list and the device targets that a temporary machine reports.
 */
#include <gtest/gtest.h>

#include "platform/tests/temp_machine.h"
#include "platform/volumes.h"

namespace kyt::os::host {
namespace {

TEST(HostVolumes, ListsTheMachinesDrivesAndTheirDevices) {
    // Declared before m, so it outlives the machine that maps its folder as E:.
    TempMachine outside;
    MachineOptions options;
    options.mappedDrives = {{'E', outside.root()}};
    TempMachine m(options);
    std::string list;
    ASSERT_EQ(SystemVolumes().DriveStrings(list), kErrorSuccess);
    // The explicit length keeps the embedded zeros: three entries of four bytes each.
    EXPECT_EQ(list, std::string("C:\\\0D:\\\0E:\\\0", 12));
    std::vector<std::string> targets;
    ASSERT_EQ(SystemVolumes().DosDeviceTargets("e:", targets), kErrorSuccess);
    EXPECT_EQ(targets, std::vector<std::string>{"\\Device\\HarddiskVolume4"});
    EXPECT_EQ(SystemVolumes().DosDeviceTargets("Q:", targets), kErrorFileNotFound);
    // A letter without its colon counts as unknown, and the failure leaves targets empty.
    EXPECT_EQ(SystemVolumes().DosDeviceTargets("C", targets), kErrorFileNotFound);
    EXPECT_TRUE(targets.empty());
}

}  // namespace
}  // namespace kyt::os::host
