/*
 * Checks how ToDevicePath replaces a leading drive text with the device text mapped to it, and
 * that a path whose start matches no entry comes back unchanged.
 */
#include "service/device_path.h"

#include <gtest/gtest.h>

namespace kyt {
namespace {

TEST(ToDevicePath, Cases) {
    const DeviceDriveMap map = {
        {"\\Device\\HarddiskVolume1", "D:"},
        {"\\Device\\HarddiskVolume2", "C:"},
    };
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\wwwroot", "\\Device\\HarddiskVolume2\\wwwroot"},
        {"C:\\wwwroot\\", "\\Device\\HarddiskVolume2\\wwwroot\\"},
        {"D:\\site\\index.html", "\\Device\\HarddiskVolume1\\site\\index.html"},
        {"C:", "\\Device\\HarddiskVolume2"},
        {"c:\\web", "c:\\web"},                // the drive text is compared with its case
        {"E:\\web", "E:\\web"},                // no such drive
        {"\\\\?\\C:\\web", "\\\\?\\C:\\web"},  // a drive text further in is not a drive
        {"C", "C"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToDevicePath(map, c.path), c.expected) << c.path;
}

TEST(ToDevicePath, FirstEntryInDeviceOrderWins) {
    // Both devices claim C:. The map is ordered by device text, so \Device\A is met before
    // \Device\B although it is written second here.
    const DeviceDriveMap map = {{"\\Device\\B", "C:"}, {"\\Device\\A", "C:"}};
    EXPECT_EQ(ToDevicePath(map, "C:\\x"), "\\Device\\A\\x");
}

TEST(ToDevicePath, EmptyMapKeepsThePath) {
    EXPECT_EQ(ToDevicePath({}, "C:\\x"), "C:\\x");
}

}  // namespace
}  // namespace kyt
