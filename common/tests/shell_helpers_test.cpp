// The helpers' own logic over fakes of the shell and volume areas.
#include "common/shell_helpers.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/shell.h"
#include "platform/volumes.h"

namespace kyt {
namespace {

// Each call fills its output from the fields and only then returns `error`, so a failing call
// still leaves a plausible value behind. The tests rely on this to show that the helpers drop the
// output of a failed call.
class FakeShell final : public os::Shell {
  public:
    os::WinError error = os::kErrorSuccess;
    std::uint64_t freeBytes = 0;
    os::FileVersion version;
    os::FolderRequest request;
    std::u16string chosen;

    os::WinError FolderPath(os::SpecialFolder, std::u16string& path) override {
        path = u"C:\\Folder";
        return error;
    }
    os::WinError SaveLink(const std::u16string&, const os::LinkFields&) override { return error; }
    os::WinError LoadLink(const std::u16string&, os::LinkFields&) override { return error; }
    os::WinError BrowseForFolder(const os::FolderRequest& r, std::u16string& path) override {
        request = r;
        path = chosen;
        return error;
    }
    os::WinError DiskFreeBytes(const std::u16string&, std::uint64_t& bytes) override {
        bytes = freeBytes;
        return error;
    }
    os::WinError ReadFileVersion(const std::u16string&, os::FileVersion& v) override {
        v = version;
        return error;
    }
};

// `area` is built from `shell`, so `shell` has to be declared first; members are destroyed in
// reverse order, so the area goes before the fake it was given. The aliases below only give each
// group of tests its own name.
struct ShellFixture : ::testing::Test {
    FakeShell shell;
    os::ScopedArea<os::Shell> area{shell};
};

using DiskFreeMB = ShellFixture;

TEST_F(DiskFreeMB, WholeMebibytesOfAllFreeBytes) {
    struct Case {
        std::uint64_t bytes;
        std::int32_t stored;
        bool result;
    };
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // The result is false exactly where the stored number is 0, yet the 0 is still stored.
    // Fractions are dropped: 5.5 MiB gives 5, and one byte short of a MiB gives 0.
    const Case cases[] = {
        {0, 0, false},
        {kMiB - 1, 0, false},
        {kMiB, 1, true},
        {5 * kMiB + kMiB / 2, 5, true},
        {0x7FFFFFFFull * kMiB, std::numeric_limits<std::int32_t>::max(), true},
        // More than the number holds: the largest number, never a negative one.
        {0x80000000ull * kMiB, std::numeric_limits<std::int32_t>::max(), true},
        {~0ull, std::numeric_limits<std::int32_t>::max(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        shell.freeBytes = c.bytes;
        // No case expects -5, so a call that stored nothing would fail the second check.
        std::int32_t mb = -5;
        EXPECT_EQ(GetDiskFreeMB(u"D:\\", mb), c.result);
        EXPECT_EQ(mb, c.stored);
    }
}

TEST_F(DiskFreeMB, AFailedCallStoresNothing) {
    shell.error = os::kErrorPathNotFound;
    // These bytes would be 1024 MB, and the fake hands them over along with the error; `mb` keeps
    // its -5 only if the error is looked at first.
    shell.freeBytes = 1u << 30;
    std::int32_t mb = -5;
    EXPECT_FALSE(GetDiskFreeMB(u"Q:\\", mb));
    EXPECT_EQ(mb, -5);
}

using FileVersionString = ShellFixture;

TEST_F(FileVersionString, FourWordsHighHalfFirst) {
    shell.version = {0x00030000, 0x00000000};
    std::u16string text;
    ASSERT_TRUE(GetFileVersionString(u"C:\\KytGdSvc.exe", text));
    EXPECT_EQ(text, u"3.0.0.0");
    // Each 32-bit word holds two parts: 0xFFFF0001 splits into 65535 and 1, 0x8000000A into 32768
    // and 10. The set top bits would show up as negative parts if the halves were treated as
    // signed.
    shell.version = {0xFFFF0001, 0x8000000A};
    ASSERT_TRUE(GetFileVersionString(u"C:\\KytGdSvc.exe", text));
    EXPECT_EQ(text, u"65535.1.32768.10");
    shell.error = os::kErrorResourceTypeNotFound;
    text = u"unchanged";
    EXPECT_FALSE(GetFileVersionString(u"C:\\readme.txt", text));
    EXPECT_EQ(text, u"unchanged");
}

using ShellFolders = ShellFixture;

TEST_F(ShellFolders, AFolderTheShellDoesNotGiveIsEmpty) {
    EXPECT_EQ(GetDesktopFolder(), u"C:\\Folder");
    // The fake still writes its path beside the error, so empty text shows that the path of a
    // failed call is not passed on.
    shell.error = os::kErrorFileNotFound;
    EXPECT_EQ(GetDesktopFolder(), u"");
    EXPECT_EQ(GetCommonDesktopFolder(), u"");
    EXPECT_EQ(GetCommonProgramsFolder(), u"");
    EXPECT_EQ(GetSystemFolder(), u"");
}

// A drive missing from `targets` fails the query, while one with an empty list succeeds without a
// target; the map helper has to cope with both.
class FakeVolumes final : public os::Volumes {
  public:
    std::string list;
    std::map<std::string, std::vector<std::string>> targets;
    os::WinError DriveStrings(std::string& out) override {
        out = list;
        return os::kErrorSuccess;
    }
    os::WinError DosDeviceTargets(std::string_view name, std::vector<std::string>& out) override {
        auto it = targets.find(std::string(name));
        if (it == targets.end()) {
            return os::kErrorFileNotFound;
        }
        out = it->second;
        return os::kErrorSuccess;
    }
};

TEST(DeviceDriveMap, FirstTargetOfEachDriveLaterDrivesWin) {
    FakeVolumes volumes;
    os::ScopedArea<os::Volumes> area(volumes);
    // The length is given because the text holds zeros: five drives of four bytes each make 20,
    // and the literal's own terminator is the 21st, which closes the list with a second zero.
    volumes.list = std::string("C:\\\0D:\\\0E:\\\0F:\\\0G:\\\0", 21);
    volumes.targets = {
        {"C:", {"\\Device\\HarddiskVolume2", "\\Device\\Other"}},
        {"D:", {"\\Device\\HarddiskVolume3"}},
        // E: cannot be asked; F: is the same volume as D:; G: has no target.
        {"F:", {"\\Device\\HarddiskVolume3"}},
        {"G:", {}},
    };
    // D: and F: share one device, so the later F: replaces D:. The second target of C: does not
    // appear, and the failure of E: does not stop the walk before F:.
    std::map<std::string, std::string> expected = {
        {"\\Device\\HarddiskVolume2", "C:"},
        {"\\Device\\HarddiskVolume3", "F:"},
    };
    EXPECT_EQ(GetDeviceDriveMap(), expected);
    volumes.list.clear();
    EXPECT_TRUE(GetDeviceDriveMap().empty());
}

}  // namespace
}  // namespace kyt
