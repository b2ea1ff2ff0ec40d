// Unit tests of the host driver's translations: open flags to the core's request words,
// FUSE paths to device form and back, image paths, /proc identity parsing, and the
// instance records and mount table the supervisor relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "driver/core/core.h"
#include "driver/host/device_paths.h"
#include "driver/host/host_services.h"
#include "driver/host/instances/filter_instances.h"
#include "driver/host/network_volume.h"
#include "driver/host/proc_identity.h"
#include "driver/host/request_map.h"

namespace kyt::hostdrv {
namespace {

// One word carries both parts, the disposition in the top 8 bits and the options in the low 24.
// O_WRONLY | O_CREAT gives FILE_OPEN_IF (3) and FILE_NON_DIRECTORY_FILE (0x40), together
// 0x03000040. O_EXCL decides before O_TRUNC: a file that must be new has nothing to overwrite.
TEST(HostDriverRequestMap, OpenFlagsBecomeDispositions) {
    struct Case {
        int flags;
        bool directory;
        std::uint32_t disposition;
        std::uint32_t options;
    } cases[] = {
        {O_RDONLY, false, FILE_OPEN, FILE_NON_DIRECTORY_FILE},
        {O_RDWR, false, FILE_OPEN, FILE_NON_DIRECTORY_FILE},
        {O_WRONLY | O_CREAT, false, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE},
        {O_WRONLY | O_CREAT | O_EXCL, false, FILE_CREATE, FILE_NON_DIRECTORY_FILE},
        {O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, false, FILE_CREATE, FILE_NON_DIRECTORY_FILE},
        {O_WRONLY | O_CREAT | O_TRUNC, false, FILE_OVERWRITE_IF, FILE_NON_DIRECTORY_FILE},
        {O_WRONLY | O_TRUNC, false, FILE_OVERWRITE, FILE_NON_DIRECTORY_FILE},
        {O_RDONLY | O_DIRECTORY, true, FILE_OPEN, FILE_DIRECTORY_FILE},
    };
    for (const Case& c : cases) {
        FilterRequest r = CreateRequest(c.flags, c.directory);
        EXPECT_EQ(r.majorFunction, core::IRP_MJ_CREATE) << c.flags;
        EXPECT_EQ(r.parameter >> 24, c.disposition) << std::hex << c.flags;
        EXPECT_EQ(r.parameter & 0xFFFFFFu, c.options) << std::hex << c.flags;
    }
    // The shift binds tighter than the or, so this is 2 in the top byte and 1 below: 0x02000001.
    EXPECT_EQ(NewNameRequest(true).parameter, FILE_CREATE << 24 | FILE_DIRECTORY_FILE);
}

TEST(HostDriverRequestMap, OtherOperationsAndFlags) {
    EXPECT_EQ(WriteRequest().majorFunction, core::IRP_MJ_WRITE);
    EXPECT_EQ(ReadRequest().majorFunction, core::IRP_MJ_READ);
    EXPECT_EQ(SecurityRequest().majorFunction, core::IRP_MJ_SET_SECURITY);
    EXPECT_EQ(TimesRequest().parameter, FileBasicInformation);
    EXPECT_EQ(DeleteRequest().parameter, FileDispositionInformation);
    EXPECT_EQ(RenameRequest().parameter, FileRenameInformation);
    EXPECT_TRUE(IsExecOpen(O_RDONLY | kExecOpenFlag));
    // Every flag here can come with an ordinary open, so none may make it look like an execution.
    EXPECT_FALSE(IsExecOpen(O_RDONLY | O_CREAT | O_EXCL | O_TRUNC | O_APPEND));
    EXPECT_TRUE(OpensForWriting(O_WRONLY));
    // O_TRUNC empties the file, so it counts as writing even when the access mode is read-only.
    EXPECT_TRUE(OpensForWriting(O_RDONLY | O_TRUNC));
    EXPECT_FALSE(OpensForWriting(O_RDONLY));
}

// The path conversions work on text alone, so neither the directory nor a valid descriptor is
// needed.
const AttachedDrive kDriveD{'D', "\\Device\\HarddiskVolume3", "/srv/machine/drives/D", -1};

TEST(HostDriverPaths, FusePathsInDeviceForm) {
    // The root yields the bare device name, without a trailing backslash.
    EXPECT_EQ(DeviceName(kDriveD, "/"), "\\Device\\HarddiskVolume3");
    EXPECT_EQ(DeviceName(kDriveD, "/www/index.html"), "\\Device\\HarddiskVolume3\\www\\index.html");
    // "网站": UTF-8 E7 BD 91 E7 AB 99, code page 936 CD F8 D5 BE.
    EXPECT_EQ(DeviceName(kDriveD, "/\xE7\xBD\x91\xE7\xAB\x99"),
              "\\Device\\HarddiskVolume3\\\xCD\xF8\xD5\xBE");
    // Neither an invalid byte nor a character 936 lacks has a form: the request passes.
    EXPECT_FALSE(DeviceName(kDriveD, "/bad\xFF"));
    EXPECT_FALSE(DeviceName(kDriveD, "/\xF0\x9F\x98\x80"));
    // Unlike DeviceName, the rename target is wide text and uses the drive letter, not the device.
    EXPECT_EQ(RenameTargetOf(kDriveD, "/www/new.html"), u"\\??\\D:\\www\\new.html");
    // The root becomes "." because an empty relative name would not name a directory.
    EXPECT_EQ(RelativeOf("/"), ".");
    EXPECT_EQ(RelativeOf("/a/b"), "a/b");
}

TEST(HostDriverPaths, DevicePathsBackToTheLowerDirectory) {
    std::vector<AttachedDrive> drives{
        {'C', "\\Device\\HarddiskVolume2", "/m/C", 3},
        kDriveD,
    };
    // The device part matches in any case, while the rest keeps its spelling and gets forward
    // slashes.
    std::optional<LowerPath> lower = LowerPathOf(drives, "\\device\\harddiskvolume3\\www\\a.txt");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->drive->letter, 'D');
    EXPECT_EQ(lower->relative, "www/a.txt");
    EXPECT_EQ(LowerPathOf(drives, "\\Device\\HarddiskVolume2")->relative, ".");
    // The way back from code page 936: the bytes CD F8 become the UTF-8 bytes E7 BD 91.
    EXPECT_EQ(LowerPathOf(drives, "\\Device\\HarddiskVolume3\\\xCD\xF8")->relative, "\xE7\xBD\x91");
    // A longer device name that only begins like one of ours is not ours.
    EXPECT_FALSE(LowerPathOf(drives, "\\Device\\HarddiskVolume33\\x"));
    EXPECT_FALSE(LowerPathOf(drives, "\\Device\\Other\\x"));
}

// The existence test looks at the request's drive below the mount, or finds the drive
// by the path's device when no drive is given.
TEST(HostDriverPaths, ExistenceTestOnTheLowerDirectory) {
    char dir[] = "/tmp/kyt-exists-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/a.txt";
    // Opening with O_CREAT and closing at once leaves an empty file, and existence is all that is
    // asked.
    ASSERT_EQ(close(open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    // O_PATH gives a handle for looking up names below the directory, not for reading it.
    AttachedDrive d{'D', "\\Device\\HarddiskVolume3", dir, open(dir, O_PATH | O_DIRECTORY)};
    ASSERT_GE(d.lowerFd, 0);
    const std::vector<AttachedDrive> drives{d};
    HostKernelServices services;
    // The core's text is a pointer and a 16-bit length that owns nothing, so `path` has to live
    // until the call returns.
    auto exists = [&](void* context, const std::string& path) {
        return services.FileExists(context,
                                   core::Text{path.data(), static_cast<uint16_t>(path.size())});
    };
    // The first argument is the request's drive. Given one, the test works before SetDrives was
    // ever called.
    EXPECT_TRUE(exists(&d, "\\device\\harddiskvolume3\\a.txt"));
    EXPECT_FALSE(exists(&d, "\\Device\\HarddiskVolume3\\b.txt"));
    EXPECT_FALSE(exists(&d, "\\Device\\HarddiskVolume2\\a.txt"));       // not on this drive
    EXPECT_FALSE(exists(nullptr, "\\Device\\HarddiskVolume3\\a.txt"));  // no drives known
    // The services get the address of the list, which is declared before them and so outlives
    // them.
    services.SetDrives(&drives);
    EXPECT_TRUE(exists(nullptr, "\\Device\\HarddiskVolume3\\a.txt"));
    close(d.lowerFd);
    unlink(file.c_str());
    rmdir(dir);
}

// The rename target's conversion for the core: ASCII directly, the rest through 936.
TEST(HostDriverPaths, WideTextTo936) {
    // The capacity counts output bytes: the two Chinese characters need four, and the six
    // characters of D:\abc do not fit in 5, which fails the conversion instead of cutting the
    // name. The emoji, two UTF-16 units, becomes a single "?". Empty text converts to nothing and
    // still succeeds.
    struct Case {
        std::u16string text;
        uint32_t capacity;
        bool converted;
        std::string ansi;
    } cases[] = {
        {u"\\??\\D:\\www\\a.html", 64, true, "\\??\\D:\\www\\a.html"},
        {u"\\??\\D:\\\u7F51\u7AD9", 64, true, "\\??\\D:\\\xCD\xF8\xD5\xBE"},
        {u"D:\\\U0001F600", 64, true, "D:\\?"},
        {u"D:\\abc", 5, false, ""},
        {u"", 4, true, ""},
    };
    HostKernelServices services;
    for (const Case& c : cases) {
        char out[64] = {};
        uint32_t written = 0;
        bool converted =
            services.WideToAnsi(core::WideText{c.text.data(), static_cast<uint32_t>(c.text.size())},
                                out, c.capacity, &written);
        EXPECT_EQ(converted, c.converted) << c.ansi;
        // The buffer and the count are looked at only after a success; on failure the test
        // promises nothing about them.
        if (converted) {
            EXPECT_EQ(std::string(out, written), c.ansi);
        }
    }
}

TEST(HostDriverPaths, ImagePathsOnDrivesAndOutside) {
    std::vector<AttachedDrive> drives{
        {'C', "\\Device\\HarddiskVolume2", "/m/C", -1},
        {'E', "\\Device\\HarddiskVolume4", "/m/C/nested", -1},
    };
    EXPECT_EQ(ImageDevicePath(drives, "/m/C/Windows/x.exe"),
              u"\\Device\\HarddiskVolume2\\Windows\\x.exe");
    // Both drives' directories are a prefix of this path; the deeper one must win, so the file
    // belongs to E and not to C.
    EXPECT_EQ(ImageDevicePath(drives, "/m/C/nested/y.exe"), u"\\Device\\HarddiskVolume4\\y.exe");
    // /m/Cx begins with the letters of /m/C but is a different folder, so a match has to end at a
    // slash.
    EXPECT_EQ(ImageDevicePath(drives, "/m/Cx/z"), u"\\??\\unix\\m\\Cx\\z");
    EXPECT_EQ(ImageDevicePath(drives, "/usr/bin/bash"), u"\\??\\unix\\usr\\bin\\bash");
}

TEST(HostDriverProcIdentity, StatusAndComm) {
    // The file escapes a backslash and a newline in the name, so the text holds php\\cgi\n and the
    // parser must undo that. Pid is the thread and Tgid its process; the differing numbers, 4399
    // and 4321, show which one is taken.
    std::optional<StatusFacts> facts = ParseProcStatus(
        "Name:\tphp\\\\cgi\\n\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4321\n"
        "Ngid:\t0\nPid:\t4399\n");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->tgid, 4321);
    EXPECT_EQ(facts->name, "php\\cgi\n");
    // A missing Tgid, one with trailing letters and an empty one all give no result, rather than a
    // partly read number.
    EXPECT_FALSE(ParseProcStatus("Name:\tx\nPid:\t5\n"));
    EXPECT_FALSE(ParseProcStatus("Name:\tx\nTgid:\t12a\n"));
    EXPECT_FALSE(ParseProcStatus("Tgid:\t\n"));
    EXPECT_EQ(TrimComm("bash\n"), "bash");
    // Only the line end is removed; spaces and colons belong to the name.
    EXPECT_EQ(TrimComm("nginx: worker"), "nginx: worker");
}

TEST(HostDriverProcIdentity, ThisProcess) {
    std::optional<CallerIdentity> me = ReadCallerIdentity(getpid());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->tgid, getpid());
    EXPECT_FALSE(me->shortName.empty());
    std::optional<std::string> exe = ReadExecutablePath(getpid());
    ASSERT_TRUE(exe);
    // Tied to the name of the test program, so renaming the build target breaks this check.
    EXPECT_NE(exe->find("kyt_host_driver_unit_tests"), std::string::npos);
    // Far above the highest process id Linux hands out, so no such process can exist.
    EXPECT_FALSE(ReadCallerIdentity(0x3FFFFFF0));
}

TEST(HostDriverInstances, RecordRoundTripAndDamage) {
    FilterRecord record{"KytGuard", "370020", 0, 77, {}};
    record.instances.push_back({"C:", "KytGuard Instance", "370020", "kytguard:1:C", "/m/C"});
    record.instances.push_back({"D:", "KytGuard Instance", "370020", "kytguard:1:D", "/m/a b"});
    std::string text = FormatFilterRecord(record);
    std::optional<FilterRecord> back = ParseFilterRecord(text);
    ASSERT_TRUE(back);
    // Formatting the parsed record again compares every written field at once, without naming each
    // of them.
    EXPECT_EQ(FormatFilterRecord(*back), text);
    EXPECT_EQ(back->pid, 77);
    ASSERT_EQ(back->instances.size(), 2u);
    // A space in a path must survive the round trip; the fields are separated by tabs.
    EXPECT_EQ(back->instances[1].mountPath, "/m/a b");
    // The first text lacks only its last byte, so a record cut off while being written is rejected
    // and not read in part. The others are an instance line on its own, a malformed filter line
    // and an empty text.
    for (std::string bad : {text.substr(0, text.size() - 1), std::string("instance\tC:\n"),
                            std::string("filter\tK\t1\tx\t1\n"), std::string()}) {
        EXPECT_FALSE(ParseFilterRecord(bad)) << bad;
    }
    // The tag depends on the machine's root, so two machines never claim each other's mounts. It
    // must hold no comma, because commas separate mount options.
    EXPECT_NE(InstanceTag("/m", 'C'), InstanceTag("/n", 'C'));
    EXPECT_EQ(InstanceTag("/m", 'C').find(','), std::string::npos);
}

TEST(HostDriverInstances, MountInfoDecidesWhatIsOurs) {
    // The table writes a space in a path as \040. The second line has an optional field, shared:1,
    // before the lone dash and the others have none, so the type and source must be found from the
    // dash and not by a fixed position.
    std::vector<MountEntry> mounts = ParseMountInfo(
        "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
        "50 22 0:44 / /m/a\\040b rw,nosuid shared:1 - fuse.kytguard kytguard:1:D rw\n"
        "51 22 0:45 / /m/C rw - fuse.sshfs kytguard:1:C rw\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1].mountPoint, "/m/a b");
    EXPECT_EQ(mounts[1].fsType, "fuse.kytguard");
    FilterInstance d{"D:", "I", "1", "kytguard:1:D", "/m/a b"};
    EXPECT_TRUE(IsInstanceMounted(mounts, d));
    d.tag = "kytguard:2:D";  // another machine's filter at the same place
    EXPECT_FALSE(IsInstanceMounted(mounts, d));
    FilterInstance c{"C:", "I", "1", "kytguard:1:C", "/m/C"};
    // The file system type plays no part: this line says fuse.sshfs and still matches, because tag
    // and mount point agree.
    EXPECT_TRUE(IsInstanceMounted(mounts, c));
    // Mount points are compared exactly, so a change of case already makes it another place.
    c.mountPath = "/m/c";
    EXPECT_FALSE(IsInstanceMounted(mounts, c));
}

TEST(HostDriverNetworkVolumes, KnownNetworkFileSystems) {
    // 0x01021997 here and 0x01021994 below differ in the last digit alone, so the whole number has
    // to be compared.
    for (long magic : {0x6969L, 0xFF534D42L, 0xFE534D42L, 0x01021997L, 0x517BL}) {
        EXPECT_TRUE(IsNetworkMagic(magic)) << std::hex << magic;
    }
    for (long magic : {0xEF53L, 0x01021994L, 0x58465342L, 0x65735546L}) {
        EXPECT_FALSE(IsNetworkMagic(magic)) << std::hex << magic;  // ext4, tmpfs, xfs, fuse
    }
    // The FUSE number by itself does not mean a network, as the list above shows, so for such
    // mounts the type's name decides.
    EXPECT_TRUE(IsNetworkFuseType("fuse.sshfs"));
    EXPECT_FALSE(IsNetworkFuseType("fuse.kytguard"));
    EXPECT_FALSE(IsNetworkFuseType("fuseblk"));
}

}  // namespace
}  // namespace kyt::hostdrv
