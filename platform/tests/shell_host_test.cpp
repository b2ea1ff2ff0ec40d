/*
 * Exercises the shell area on temporary machines: special folders, free disk space and shortcut
 * files. Each test builds its machine first, because SystemShell answers for whichever machine is
 * current, and then passes Windows paths. Results are compared with fixed paths, with the host's
 * own statvfs, or with the fields that were saved. The failing calls pin down which error each
 * kind of bad input gives.
 */
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "platform/shell.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

TEST(HostShell, SpecialFoldersOfTheMachine) {
    MachineOptions options;
    // Shows up in the path of the user's own desktop; the common and the Windows folders do not
    // depend on it.
    options.userName = "webadmin";
    TempMachine m(options);
    const std::pair<SpecialFolder, std::u16string> cases[] = {
        {SpecialFolder::kDesktop, u"C:\\Users\\webadmin\\Desktop"},
        {SpecialFolder::kCommonDesktop, u"C:\\Users\\Public\\Desktop"},
        {SpecialFolder::kCommonPrograms,
         u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {SpecialFolder::kCommonStartMenu, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
        {SpecialFolder::kWindows, u"C:\\Windows"},
        {SpecialFolder::kSystem, u"C:\\Windows\\system32"},
        {SpecialFolder::kSystemWow64, u"C:\\Windows\\SysWOW64"},
    };
    for (const auto& [folder, expected] : cases) {
        std::u16string path;
        EXPECT_EQ(SystemShell().FolderPath(folder, path), kErrorSuccess);
        EXPECT_EQ(path, expected);
    }
}

TEST(HostShell, AShellFolderThatIsMissingIsNotReported) {
    TempMachine m;
    // The options are left at their defaults here, and the desktop then belongs to Administrator.
    std::filesystem::remove_all(m.drive('C') + "/Users/Administrator/Desktop");
    std::u16string path = u"unchanged";
    EXPECT_EQ(SystemShell().FolderPath(SpecialFolder::kDesktop, path), kErrorFileNotFound);
    // On failure the caller's string keeps its old content.
    EXPECT_EQ(path, u"unchanged");
    std::filesystem::remove_all(m.drive('C') + "/Windows");
    // The system folder is reported although it was just deleted with its parent, unlike the
    // desktop, which has to exist.
    EXPECT_EQ(SystemShell().FolderPath(SpecialFolder::kSystem, path), kErrorSuccess);
}

TEST(HostShell, A32BitMachineHasNoWow64Folder) {
    MachineOptions options;
    options.processorWidth = 32;
    TempMachine m(options);
    std::u16string path;
    EXPECT_EQ(SystemShell().FolderPath(SpecialFolder::kSystemWow64, path),
              kErrorCallNotImplemented);
}

TEST(HostShell, FreeBytesOfTheDrivesDirectory) {
    TempMachine m;
    auto freeNow = [&] {
        struct statvfs vfs {};
        EXPECT_EQ(statvfs(m.drive('D').c_str(), &vfs), 0);
        // f_bfree counts all free blocks, including those reserved for the superuser that f_bavail
        // leaves out, and its unit is f_frsize.
        return static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    };
    // Other programs write and delete meanwhile, so free space is not monotonic: the
    // answer must equal a reading taken in a quiet moment (one where nothing changed
    // around the call). A wrong figure (quota-limited space, wrong unit) never matches.
    bool matched = false;
    for (int attempt = 0; attempt < 50 && !matched; ++attempt) {
        std::uint64_t before = freeNow();
        std::uint64_t bytes = 0;
        ASSERT_EQ(SystemShell().DiskFreeBytes(u"d:\\", bytes), kErrorSuccess);
        // Readings of 100, 90 and 90 around the call do not match and lead to another attempt;
        // 100, 100 and 100 do. Comparing the two outer readings alone would not test the answer.
        matched = before == freeNow() && bytes == before;
    }
    EXPECT_TRUE(matched) << "DiskFreeBytes never agreed with statvfs in a quiet moment";
    std::uint64_t bytes = 0;
    EXPECT_EQ(SystemShell().DiskFreeBytes(u"Q:\\", bytes), kErrorPathNotFound);
    // A valid drive is not enough: the folder below it must exist too.
    EXPECT_EQ(SystemShell().DiskFreeBytes(u"D:\\missing\\deeper", bytes), kErrorPathNotFound);
}

TEST(HostShell, LinkFieldsSurviveTheFile) {
    TempMachine m;
    LinkFields link;
    // Chinese text in several fields and nonzero numbers make a lost or badly converted field
    // visible.
    link.target = u"D:\\Kyt软件\\KytGuard.exe";
    link.arguments = u"/quiet";
    link.description = u"控制台";
    link.workingDirectory = u"D:\\Kyt软件";
    link.iconPath = u"D:\\Kyt软件\\icon.ico";
    link.iconIndex = 2;
    link.showCommand = 7;
    ASSERT_EQ(SystemShell().SaveLink(u"C:\\Users\\Public\\Desktop\\a.lnk", link), kErrorSuccess);
    LinkFields read;
    // Loaded under a differently cased path, so the file must be found without regard to case.
    ASSERT_EQ(SystemShell().LoadLink(u"c:\\users\\public\\desktop\\A.LNK", read), kErrorSuccess);
    EXPECT_EQ(read.target, link.target);
    EXPECT_EQ(read.arguments, link.arguments);
    EXPECT_EQ(read.description, link.description);
    EXPECT_EQ(read.workingDirectory, link.workingDirectory);
    EXPECT_EQ(read.iconPath, link.iconPath);
    EXPECT_EQ(read.iconIndex, 2);
    EXPECT_EQ(read.showCommand, 7);
}

TEST(HostShell, LinkErrors) {
    TempMachine m;
    LinkFields link;
    link.target = u"C:\\a.exe";
    EXPECT_EQ(SystemShell().SaveLink(u"C:\\missing\\a.lnk", link), kErrorPathNotFound);
    EXPECT_EQ(SystemShell().LoadLink(u"C:\\a.lnk", link), kErrorFileNotFound);
    m.Put("drives/C/bad.lnk", "not a link");
    // A file that exists but does not hold a link gives a different error from a missing file.
    EXPECT_EQ(SystemShell().LoadLink(u"C:\\bad.lnk", link), kErrorInvalidData);
    link.target = u"\\\\server\\share\\a.exe";
    EXPECT_EQ(SystemShell().SaveLink(u"C:\\a.lnk", link), kErrorInvalidParameter);
    // The refused network target must not leave an empty or partial link file behind.
    EXPECT_FALSE(m.Exists("drives/C/a.lnk"));
}

}  // namespace
}  // namespace kyt::os::host
