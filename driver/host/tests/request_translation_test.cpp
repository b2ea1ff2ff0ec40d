// Unit tests of the host driver's translations: open flags to the core's request words,
// FUSE paths to device form, lookups beneath a drive, image paths, /proc identity
// parsing, and the instance records and mount table the supervisor relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "driver/core/core.h"
#include "driver/host/device_paths.h"
#include "driver/host/host_services.h"
#include "driver/host/instances/filter_instances.h"
#include "driver/host/lower_names.h"
#include "driver/host/network_volume.h"
#include "driver/host/proc_identity.h"
#include "driver/host/request_map.h"

namespace kyt::hostdrv {
namespace {

// The request word holds the disposition in its top 8 bits and the options in the low 24. With the
// Windows values, O_CREAT | O_EXCL on a file gives 2 << 24 | 0x40, or 0x02000040. O_EXCL outranks
// O_TRUNC, since a file that must be new has nothing to cut off.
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
    // A new folder is always a strict create, as mkdir fails on an existing name. The shift binds
    // tighter than the "|", so no brackets are needed.
    EXPECT_EQ(NewNameRequest(true).parameter, FILE_CREATE << 24 | FILE_DIRECTORY_FILE);
}

TEST(HostDriverRequestMap, OtherOperationsAndFlags) {
    EXPECT_EQ(WriteRequest().majorFunction, core::IRP_MJ_WRITE);
    EXPECT_EQ(ReadRequest().majorFunction, core::IRP_MJ_READ);
    EXPECT_EQ(SecurityRequest().majorFunction, core::IRP_MJ_SET_SECURITY);
    EXPECT_EQ(TimesRequest().parameter, FileBasicInformation);
    EXPECT_EQ(DeleteRequest().parameter, FileDispositionInformation);
    EXPECT_EQ(RenameRequest().parameter, FileRenameInformation);
    // The exec mark is a bit of its own: the ordinary creation, truncation and append flags in the
    // next check must not be taken for it.
    EXPECT_TRUE(IsExecOpen(O_RDONLY | kExecOpenFlag));
    EXPECT_FALSE(IsExecOpen(O_RDONLY | O_CREAT | O_EXCL | O_TRUNC | O_APPEND));
    EXPECT_TRUE(OpensForWriting(O_WRONLY));
    // The access mode alone does not decide: O_TRUNC empties the file even when it is opened
    // read-only, so it counts as writing.
    EXPECT_TRUE(OpensForWriting(O_RDONLY | O_TRUNC));
    EXPECT_FALSE(OpensForWriting(O_RDONLY));
}

// The descriptor is -1 because the name translations using this drive are checked on text alone,
// without opening anything.
const AttachedDrive kDriveD{'D', "\\Device\\HarddiskVolume3", "/srv/machine/drives/D", -1};

// Names in device form, with what Windows names cannot hold as "?" and the form saying so:
// no text built from a Linux name ever names another place.
TEST(HostDriverPaths, FusePathsInDeviceForm) {
    struct Case {
        const char* fusePath;
        std::string device;
        std::uint8_t form;
    } cases[] = {
        {"/", "\\Device\\HarddiskVolume3", core::kNameExact},
        {"/www/index.html", "\\Device\\HarddiskVolume3\\www\\index.html", core::kNameExact},
        // "网站": UTF-8 E7 BD 91 E7 AB 99, code page 936 CD F8 D5 BE.
        {"/\xE7\xBD\x91\xE7\xAB\x99", "\\Device\\HarddiskVolume3\\\xCD\xF8\xD5\xBE",
         core::kNameExact},
        {"/bad\xFF", "\\Device\\HarddiskVolume3\\bad?", core::kNameNoAnsiForm},
        {"/\xF0\x9F\x98\x80.php", "\\Device\\HarddiskVolume3\\?.php", core::kNameNoAnsiForm},
        // A "\" inside a Linux name is no separator, nor is any other forbidden character.
        {"/www/upload\\evil.html", "\\Device\\HarddiskVolume3\\www\\upload?evil.html",
         core::kNameForbiddenCharacter},
        {"/www/..\\..\\etc", "\\Device\\HarddiskVolume3\\www\\..?..?etc",
         core::kNameForbiddenCharacter},
        {"/a:b|c*?\"<>\t", "\\Device\\HarddiskVolume3\\a?b?c??????", core::kNameForbiddenCharacter},
        {"/\xF0\x9F\x98\x80\\x", "\\Device\\HarddiskVolume3\\??x", core::kNameNoAnsiForm},
    };
    for (const Case& c : cases) {
        // Each character that cannot be kept becomes one "?", not one per byte: the four bytes of
        // the emoji give a single "?". When a name has both faults, as the last case does,
        // kNameNoAnsiForm wins over kNameForbiddenCharacter.
        WindowsText name = DeviceName(kDriveD, c.fusePath);
        EXPECT_EQ(name.ansi, c.device) << c.fusePath;
        EXPECT_EQ(name.form, c.form) << c.fusePath;
    }
    // A rename target starts with the drive letter form and not the device name, and it stays
    // UTF-16. The form is still worked out here, so the emoji below keeps its units and is already
    // marked as having no 936 form.
    WindowsTarget target = RenameTargetOf(kDriveD, "/www/new.html");
    EXPECT_EQ(target.units, u"\\??\\D:\\www\\new.html");
    EXPECT_EQ(target.form, core::kNameExact);
    target = RenameTargetOf(kDriveD, "/www/a\\b");
    EXPECT_EQ(target.units, u"\\??\\D:\\www\\a?b");
    EXPECT_EQ(target.form, core::kNameForbiddenCharacter);
    target = RenameTargetOf(kDriveD, "/www/\xF0\x9F\x98\x80");
    EXPECT_EQ(target.units, u"\\??\\D:\\www\\\U0001F600");  // the core's 936 conversion gives "?"
    EXPECT_EQ(target.form, core::kNameNoAnsiForm);
    // A process name carries no "|" into its record field, nor a line break into the log.
    EXPECT_EQ(ShortNameOf("a|b\tc"), "a?b?c");
    // A process name is not a path, so ":" and "/" stay although a file name would lose the colon.
    EXPECT_EQ(ShortNameOf("nginx: worker"), "nginx: worker");
    EXPECT_EQ(ShortNameOf("\xE7\xBD\x91/\xF0\x9F\x98\x80"), "\xCD\xF8/?");
}

// A drive folder for the lookups below it, removed with what the test left in it.
class LowerFolder : public ::testing::Test {
  protected:
    // Builds a temporary folder holding the drive "D" and, next to it, above.txt. A lookup that
    // escapes the drive by one level would find that file, so an escape shows up as a hit instead
    // of a plain "missing".
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/kyt-lower-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        top_ = dir;
        drive_.directory = top_ + "/D";
        ASSERT_EQ(mkdir(drive_.directory.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((drive_.directory + "/www").c_str(), 0755), 0);
        Touch(drive_.directory + "/www/a.txt");
        Touch(top_ + "/above.txt");  // beside the drive, as another drive or a host file
        // O_PATH gives a descriptor that cannot be read from but serves as the starting point for
        // lookups relative to the drive.
        drive_.lowerFd = open(drive_.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(drive_.lowerFd, 0);
    }
    void TearDown() override {
        if (!mounted_.empty()) {
            // The unmount comes before rm, which could not remove a mount point still in use.
            // MNT_DETACH takes the mount out of the tree even if something still holds it open.
            umount2(mounted_.c_str(), MNT_DETACH);
        }
        close(drive_.lowerFd);
        std::string command = "rm -rf '" + top_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    static void Touch(const std::string& path) {
        // A failed open hands -1 to close, which then fails too, so one check covers both calls.
        // The ASSERT leaves only Touch; the calling test carries on.
        ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)), 0);
    }
    bool Exists(std::string_view fusePath) {
        // The text "x" has nothing to do with the path asked about. No file of that name is made,
        // so the positive checks pass only if FileExists answers from the RequestPlace.
        RequestPlace place{&drive_, fusePath};
        return services_.FileExists(&place, core::Text{"x", 1});
    }

    std::string top_;
    // Empty unless a test has mounted something, which tells TearDown whether to unmount.
    std::string mounted_;
    // SetUp fills in the directory and the descriptor; the letter and device name are fixed.
    AttachedDrive drive_{'D', "\\Device\\HarddiskVolume3", "", -1};
    HostKernelServices services_;
};

// The existence test asks about the request's own name, beneath its drive: a name that
// reads like a climb (a "\" holds no separator) is only itself, so nothing above the
// drive can be learnt from it.
TEST_F(LowerFolder, ExistenceIsOfTheRequestsOwnName) {
    EXPECT_TRUE(Exists("/www/a.txt"));
    EXPECT_TRUE(Exists("/www"));
    EXPECT_TRUE(Exists("/"));
    EXPECT_FALSE(Exists("/www/b.txt"));
    EXPECT_FALSE(Exists("/www/a.txt/x"));  // a piece that is no folder: missing
    // Read as a climb, this would go from www to D, on to the temporary folder, and find the
    // above.txt there. Read as one name inside www it is missing, which is the right answer.
    EXPECT_FALSE(Exists("/www/..\\..\\above.txt"));
    // Now a file with exactly that name is made inside www, backslashes included, and the same
    // question must turn true.
    Touch(drive_.directory + "/www/..\\..\\above.txt");
    EXPECT_TRUE(Exists("/www/..\\..\\above.txt"));
    EXPECT_FALSE(services_.FileExists(nullptr, core::Text{"x", 1}));  // no request, no file
}

// No lookup leaves the drive or follows a link on the way, whatever the text holds.
TEST_F(LowerFolder, LookupsStayBeneathTheDrive) {
    // "up" leads only to the drive's own top and "abs" leads out of it. Both are refused on the
    // way, so a link is not followed even when it would stay inside.
    ASSERT_EQ(symlink("..", (drive_.directory + "/www/up").c_str()), 0);
    ASSERT_EQ(symlink(top_.c_str(), (drive_.directory + "/www/abs").c_str()), 0);
    struct stat st;
    EXPECT_EQ(StatBeneath(drive_.lowerFd, "/www/a.txt", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(StatBeneath(drive_.lowerFd, "/www/up", &st), 0);  // the link itself
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    for (const char* path : {"/www/up/above.txt", "/www/abs/above.txt", "/www/up/D/www/a.txt"}) {
        // The answer must be ELOOP and not ENOENT, because the walk stops at the link without
        // looking at what lies behind it. The three helpers report differently: StatBeneath
        // returns a negative errno, LowerName holds a positive one, and OpenBeneath returns a
        // negative value.
        EXPECT_EQ(StatBeneath(drive_.lowerFd, path, &st), -ELOOP) << path;
        LowerName at(drive_.lowerFd, path);
        EXPECT_EQ(at.error(), ELOOP) << path;
        EXPECT_LT(OpenBeneath(drive_.lowerFd, path, O_RDONLY), 0) << path;
    }
    // Climbing above the drive gives the same EXDEV as crossing into a mount, so a caller cannot
    // tell the two apart by the code.
    EXPECT_EQ(StatBeneath(drive_.lowerFd, "/../above.txt", &st), -EXDEV);  // never above
    EXPECT_LT(OpenBeneath(drive_.lowerFd, "/www/up", O_RDONLY), 0);        // a last link either
    // LowerName splits a path into an open parent folder and a last piece, the pair that the *at
    // calls take, as faccessat does below. The last piece itself is not resolved here.
    LowerName nested(drive_.lowerFd, "/www/a.txt");
    ASSERT_EQ(nested.error(), 0);
    EXPECT_STREQ(nested.leaf(), "a.txt");
    EXPECT_EQ(faccessat(nested.folder(), nested.leaf(), F_OK, AT_SYMLINK_NOFOLLOW), 0);
    // For a name directly below the drive the folder is the drive's own descriptor, not a new one.
    // TearDown closes it.
    LowerName top(drive_.lowerFd, "/www");
    EXPECT_EQ(top.folder(), drive_.lowerFd);
    EXPECT_STREQ(top.leaf(), "www");
    // The drive itself has no last piece, so "." stands in and the same folder and leaf calls
    // still work on it.
    LowerName root(drive_.lowerFd, "/");
    EXPECT_STREQ(root.leaf(), ".");
    // A leaf of ".." would make a later *at call act on the folder's parent, so it is refused
    // outright.
    EXPECT_EQ(LowerName(drive_.lowerFd, "/www/..").error(), EINVAL);
}

// A file system mounted inside the drive is not entered, at the name itself or below it.
TEST_F(LowerFolder, LookupsCrossNoMount) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount";
    }
    const std::string point = drive_.directory + "/www/mnt";
    ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
    ASSERT_EQ(mount("kyt-lower-test", point.c_str(), "tmpfs", 0, "size=64k"), 0);
    // Noted as soon as the mount has succeeded, so that TearDown removes it even if a later check
    // fails.
    mounted_ = point;
    // The file is made through its plain path, which does enter the mount. It therefore exists,
    // and EXDEV below cannot be mistaken for a missing name.
    Touch(point + "/inside.txt");
    struct stat st;
    EXPECT_EQ(StatBeneath(drive_.lowerFd, "/www/mnt", &st), -EXDEV);
    EXPECT_EQ(StatBeneath(drive_.lowerFd, "/www/mnt/inside.txt", &st), -EXDEV);
    EXPECT_EQ(LowerName(drive_.lowerFd, "/www/mnt/inside.txt").error(), EXDEV);
    // With O_CREAT as well, nothing may be made on the foreign file system. errno is read straight
    // afterwards, before another call can change it.
    EXPECT_LT(OpenBeneath(drive_.lowerFd, "/www/mnt/new.txt", O_CREAT | O_WRONLY, 0644), 0);
    EXPECT_EQ(errno, EXDEV);
}

// The rename target's conversion for the core: ASCII directly, the rest through 936.
TEST(HostDriverPaths, WideTextTo936) {
    // Lengths differ between the two forms: two Chinese characters give four bytes, while the
    // emoji's two UTF-16 units give one "?". The six characters of "D:\abc" do not fit a capacity
    // of 5, which fails instead of being cut short. Empty text succeeds with length 0. No capacity
    // here may exceed the 64 bytes of out.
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
        if (converted) {
            // Only the reported length is compared, so the check does not rely on a closing zero
            // byte.
            EXPECT_EQ(std::string(out, written), c.ansi);
        }
    }
}

TEST(HostDriverPaths, ImagePathsOnDrivesAndOutside) {
    // E lies inside the folder of C and is listed after it, so taking the first drive that matches
    // would be wrong: "/m/C/nested/y.exe" must go to the deeper one.
    std::vector<AttachedDrive> drives{
        {'C', "\\Device\\HarddiskVolume2", "/m/C", -1},
        {'E', "\\Device\\HarddiskVolume4", "/m/C/nested", -1},
    };
    EXPECT_EQ(ImageDevicePath(drives, "/m/C/Windows/x.exe"),
              u"\\Device\\HarddiskVolume2\\Windows\\x.exe");
    EXPECT_EQ(ImageDevicePath(drives, "/m/C/nested/y.exe"), u"\\Device\\HarddiskVolume4\\y.exe");
    // "/m/Cx" begins with the text "/m/C" but is another folder, so a match has to end at a "/".
    EXPECT_EQ(ImageDevicePath(drives, "/m/Cx/z"), u"\\??\\unix\\m\\Cx\\z");
    EXPECT_EQ(ImageDevicePath(drives, "/usr/bin/bash"), u"\\??\\unix\\usr\\bin\\bash");
    // A record field cannot hold "|" (nor a path a "\" that is no separator).
    EXPECT_EQ(ImageDevicePath(drives, "/tmp/a|b\\c"), u"\\??\\unix\\tmp\\a?b?c");
}

TEST(HostDriverProcIdentity, StatusAndComm) {
    // Tgid and Pid differ here, as they do for a thread: 4321 is the process and is the one
    // wanted. The kernel escapes a backslash and a line break in Name, so both have to be turned
    // back.
    std::optional<StatusFacts> facts = ParseProcStatus(
        "Name:\tphp\\\\cgi\\n\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4321\n"
        "Ngid:\t0\nPid:\t4399\n");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->tgid, 4321);
    EXPECT_EQ(facts->name, "php\\cgi\n");
    EXPECT_FALSE(ParseProcStatus("Name:\tx\nPid:\t5\n"));
    // "12a" must fail as a whole and not be read as 12.
    EXPECT_FALSE(ParseProcStatus("Name:\tx\nTgid:\t12a\n"));
    EXPECT_FALSE(ParseProcStatus("Tgid:\t\n"));
    // The Uid row lists the real, effective, saved and file system ids. The second is taken, so
    // 1000 followed by 0 gives 0, and a row that ends before it gives nothing.
    EXPECT_EQ(ParseEffectiveUid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t5\t5\t5\t5\n"), 0u);
    EXPECT_EQ(ParseEffectiveUid("Uid:\t0\t65534\t0\t0\n"), 65534u);
    EXPECT_FALSE(ParseEffectiveUid("Uid:\t0\n"));
    EXPECT_FALSE(ParseEffectiveUid("Name:\tx\nGid:\t0\t0\t0\t0\n"));
    EXPECT_EQ(ReadEffectiveUid(getpid()), geteuid());
    EXPECT_TRUE(ReadEffectiveUid(static_cast<pid_t>(syscall(SYS_gettid))));
    // Only the closing line break goes; a space inside the name stays.
    EXPECT_EQ(TrimComm("bash\n"), "bash");
    EXPECT_EQ(TrimComm("nginx: worker"), "nginx: worker");
}

TEST(HostDriverProcIdentity, ThisProcess) {
    std::optional<CallerIdentity> me = ReadCallerIdentity(getpid());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->tgid, getpid());
    EXPECT_FALSE(me->shortName.empty());
    std::optional<std::string> exe = ReadExecutablePath(getpid());
    ASSERT_TRUE(exe);
    // This ties the test to the name of its own program, so renaming the test binary breaks it.
    EXPECT_NE(exe->find("kyt_host_driver_unit_tests"), std::string::npos);
    // The number is above the highest process id Linux hands out, so no such process can exist.
    EXPECT_FALSE(ReadCallerIdentity(0x3FFFFFF0));
}

TEST(HostDriverInstances, RecordRoundTripAndDamage) {
    FilterRecord record{"KytGuard", "370020", 0, 77, {}};
    record.instances.push_back({"C:", "KytGuard Instance", "370020", "kytguard:1:C", "/m/C"});
    // The space in the mount path has to survive writing and reading.
    record.instances.push_back({"D:", "KytGuard Instance", "370020", "kytguard:1:D", "/m/a b"});
    std::string text = FormatFilterRecord(record);
    std::optional<FilterRecord> back = ParseFilterRecord(text);
    ASSERT_TRUE(back);
    // Formatting the parsed record again and comparing the text checks all written fields at once.
    EXPECT_EQ(FormatFilterRecord(*back), text);
    EXPECT_EQ(back->pid, 77);
    ASSERT_EQ(back->instances.size(), 2u);
    EXPECT_EQ(back->instances[1].mountPath, "/m/a b");
    // A record that lacks even its last byte is refused, so a partly written file is not taken for
    // a shorter list. The others are an instance line without its filter line, a filter line with
    // "x" among its numbers, and no text at all.
    for (std::string bad : {text.substr(0, text.size() - 1), std::string("instance\tC:\n"),
                            std::string("filter\tK\t1\tx\t1\n"), std::string()}) {
        EXPECT_FALSE(ParseFilterRecord(bad)) << bad;
    }
    // The tag depends on the machine's folder as well as the letter, so two machines that both
    // have a C: do not claim each other's mounts.
    EXPECT_NE(InstanceTag("/m", 'C'), InstanceTag("/n", 'C'));
    // Mount options are separated by commas, so a comma in the tag would split it.
    EXPECT_EQ(InstanceTag("/m", 'C').find(','), std::string::npos);
}

TEST(HostDriverInstances, MountInfoDecidesWhatIsOurs) {
    // The optional fields before the "-" vary in number: "shared:1" appears in one row and is
    // absent from the others, so the type has to be found from the "-". A space in a mount point
    // is written as the octal \040 and must be decoded.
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
    // The row for C: has the type fuse.sshfs and still matches, so the tag and the mount point
    // decide here, not the type.
    EXPECT_TRUE(IsInstanceMounted(mounts, c));
    // Mount points are compared with their letter case.
    c.mountPath = "/m/c";
    EXPECT_FALSE(IsInstanceMounted(mounts, c));
}

TEST(HostDriverNetworkVolumes, KnownNetworkFileSystems) {
    for (long magic : {0x6969L, 0xFF534D42L, 0xFE534D42L, 0x01021997L, 0x517BL}) {
        EXPECT_TRUE(IsNetworkMagic(magic)) << std::hex << magic;
    }
    for (long magic : {0xEF53L, 0x01021994L, 0x58465342L, 0x65735546L}) {
        EXPECT_FALSE(IsNetworkMagic(magic)) << std::hex << magic;  // ext4, tmpfs, xfs, fuse
    }
    // FUSE has one magic number for local and remote file systems alike, and the loop above counts
    // it as not network. The type name from the mount table settles it instead.
    EXPECT_TRUE(IsNetworkFuseType("fuse.sshfs"));
    EXPECT_FALSE(IsNetworkFuseType("fuse.kytguard"));
    EXPECT_FALSE(IsNetworkFuseType("fuseblk"));
}

}  // namespace
}  // namespace kyt::hostdrv
