// The helpers on a real host machine: files on its drives, its answers queue.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/shell_helpers.h"
#include "platform/host/dialogs/answer_queue.h"
#include "platform/host/shelllink/shell_link.h"
#include "platform/tests/temp_machine.h"

namespace kyt {
namespace {

using os::host::TempMachine;

// A machine, and standard input that is no terminal: nobody is asked.
class HostHelpers : public ::testing::Test {
  protected:
    // The real standard input is duplicated before descriptor 0 is replaced, since `dup2` closes
    // what was there. The extra descriptor can be closed at once because descriptor 0 keeps the
    // null device open by itself.
    void SetUp() override {
        savedStdin_ = ::dup(0);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::close(null);
    }
    // Descriptor 0 belongs to the whole process, so without this the tests that run later would
    // read from the null device too.
    void TearDown() override {
        ::dup2(savedStdin_, 0);
        ::close(savedStdin_);
    }
    // Queues one answer per word, in the order given. The function must return void for the ASSERT
    // macros to compile, and a failed one leaves only this function, not the test that called it.
    void Answer(std::initializer_list<const char*> words) {
        std::vector<os::host::QueuedAnswer> answers;
        for (const char* word : words) {
            answers.emplace_back();
            ASSERT_TRUE(os::host::ParseQueuedAnswer(word, answers.back()));
        }
        ASSERT_EQ(os::host::QueueAnswers(m.root() + "/msgbox", answers), os::kErrorSuccess);
    }

    TempMachine m;

  private:
    int savedStdin_ = -1;
};

TEST_F(HostHelpers, ShortcutReadBackByTheLinkReader) {
    std::u16string desktop = GetDesktopFolder();
    ASSERT_EQ(desktop, u"C:\\Users\\Administrator\\Desktop");
    std::u16string link = desktop + u"\\Kyt·vidoz[免费版].lnk";
    std::string hostLink = m.drive('C') + "/Users/Administrator/Desktop/Kyt·vidoz[免费版].lnk";
    // A file that is no link already stands at the path, so the first shortcut has to replace it
    // rather than find the place free.
    m.Put("drives/C/Users/Administrator/Desktop/Kyt·vidoz[免费版].lnk", "an older file");

    ASSERT_TRUE(CreateShortcut(u"D:\\KytSoft\\Guard_1\\KytGuard.exe", link,
                               u"D:\\KytSoft\\Guard_1\\KytGuard.exe"));
    // The link is read from its host path by the link reader, not through the helpers, so a
    // mistake shared by writing and reading in the helpers could not hide.
    std::optional<kyt::host::ShellLink> read = kyt::host::LoadShellLinkFile(hostLink);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->targetPath, u"D:\\KytSoft\\Guard_1\\KytGuard.exe");
    EXPECT_EQ(read->iconLocation, u"D:\\KytSoft\\Guard_1\\KytGuard.exe");
    EXPECT_EQ(read->iconIndex, 0);
    EXPECT_EQ(read->workingDirectory, u"");
    EXPECT_EQ(read->arguments, u"");

    // The second link has no icon; an icon left over from the first would show that the old link
    // was changed instead of replaced.
    ASSERT_TRUE(CreateShortcut(u"D:\\Other\\Uninstall.exe", link, u""));
    read = kyt::host::LoadShellLinkFile(hostLink);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->targetPath, u"D:\\Other\\Uninstall.exe");
    EXPECT_EQ(read->iconLocation, u"");
    // One entry after two replacements means that no temporary or backup file stays beside the
    // link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m.drive('C') +
                                                                "/Users/Administrator/Desktop"),
                            std::filesystem::directory_iterator()),
              1);
    // The parent folder does not exist, and the helper reports failure instead of creating it.
    EXPECT_FALSE(CreateShortcut(u"D:\\a.exe", u"C:\\NoSuchFolder\\a.lnk", u""));
}

TEST_F(HostHelpers, DiskFreeOfARealDriveAndOfAMissingOne) {
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(m.drive('C').c_str(), &vfs), 0);
    // The blocks are widened to 64 bits before the product, and the product is formed before the
    // shift: 262144 blocks of 4096 bytes are 1 GiB, which gives 1024. `f_bfree` also counts blocks
    // reserved for privileged users, unlike `f_bavail`.
    auto expected =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize >> 20);
    std::int32_t mb = -1;
    ASSERT_TRUE(GetDiskFreeMB(u"C:\\", mb));
    // Other programs write to the same disk: allow for their files meanwhile.
    EXPECT_NEAR(static_cast<double>(mb), static_cast<double>(expected), 256.0);
    mb = -1;
    EXPECT_FALSE(GetDiskFreeMB(u"Q:\\", mb));
    EXPECT_EQ(mb, -1);
    // Text that is not a drive root fails like a missing drive and leaves the number alone.
    EXPECT_FALSE(GetDiskFreeMB(u"ab", mb));
    EXPECT_EQ(mb, -1);
}

TEST_F(HostHelpers, FileVersionOfAHostProgramAndOfOtherFiles) {
    std::filesystem::create_directories(m.drive('D') + "/KytSoft");
    std::filesystem::copy_file(KYT_VERSIONED_PROGRAM, m.drive('D') + "/KytSoft/KytGdSvc.exe");
    m.Put("drives/D/KytSoft/ReadMe.txt", "no version here");
    std::u16string version = u"unchanged";
    ASSERT_TRUE(GetFileVersionString(u"D:\\KytSoft\\KytGdSvc.exe", version));
    EXPECT_EQ(version, u"1.2.3.4");
    // Set once for the three calls that follow: a file without a version, a missing file and a
    // folder must all leave it as it is.
    version = u"unchanged";
    EXPECT_FALSE(GetFileVersionString(u"D:\\KytSoft\\ReadMe.txt", version));
    EXPECT_FALSE(GetFileVersionString(u"D:\\KytSoft\\Missing.exe", version));
    EXPECT_FALSE(GetFileVersionString(u"D:\\KytSoft", version));
    EXPECT_EQ(version, u"unchanged");
}

TEST_F(HostHelpers, ChooseFolderTakesTheQueuedAnswer) {
    std::filesystem::create_directories(m.drive('D') + "/Web Sites/site one");
    // Each call takes the next answer. Forward slashes come back as backslashes and the closing
    // one is dropped, but the drive letter keeps the case it was typed in.
    Answer({"folder=d:/Web Sites/site one/", "folder=D:\\Web Sites"});
    std::u16string chosen;
    ASSERT_TRUE(ChooseFolder(u"", u"", chosen));
    EXPECT_EQ(chosen, u"d:\\Web Sites\\site one");
    // A root that does not exist leaves the whole namespace open.
    ASSERT_TRUE(ChooseFolder(u"C:\\NoSuchRoot", u"", chosen));
    EXPECT_EQ(chosen, u"D:\\Web Sites");
}

TEST_F(HostHelpers, ChooseFolderCancelled) {
    std::filesystem::create_directories(m.drive('D') + "/Web");
    // Three answers serve four calls, because a refused answer is used up as well. D:\Web exists,
    // so the third call fails only because of its root; the fourth finds the queue empty.
    Answer({"folder=", "folder=D:\\NoSuchFolder", "folder=D:\\Web"});
    std::u16string chosen = u"unchanged";
    EXPECT_FALSE(ChooseFolder(u"", u"", chosen));             // cancelled
    EXPECT_FALSE(ChooseFolder(u"", u"", chosen));             // the dialog offers no such folder
    EXPECT_FALSE(ChooseFolder(u"C:\\Windows", u"", chosen));  // outside the root
    EXPECT_FALSE(ChooseFolder(u"", u"", chosen));             // nothing queued, no terminal
    EXPECT_EQ(chosen, u"unchanged");
}

TEST(HostDeviceDriveMap, DrivesOfACreatedMachine) {
    // Lends its root folder to W: and is declared before `m`, so that the folder outlives the
    // machine that maps it.
    TempMachine outside;
    os::host::MachineOptions options;
    options.mappedDrives = {{'W', outside.root()}};
    TempMachine m(options);
    // The volume number is the letter's place in the alphabet less one: C is the third letter and
    // gives 2, W the 23rd and gives 22. A mapped drive is listed like the others.
    std::map<std::string, std::string> expected = {
        {"\\Device\\HarddiskVolume2", "C:"},
        {"\\Device\\HarddiskVolume3", "D:"},
        {"\\Device\\HarddiskVolume22", "W:"},
    };
    EXPECT_EQ(GetDeviceDriveMap(), expected);
}

}  // namespace
}  // namespace kyt
