// The processes area on a host machine, without starting programs: the Wow64 layer,
// file-system redirection per thread, privileges and the module path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/windows_path_of.h"
#include "platform/processes.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os {
namespace {

using host::MachineOptions;
using host::TempMachine;

// One path for two possible files: redirection decides whether it reaches System32 or SysWOW64.
constexpr char16_t kDriverFile[] = u"C:\\Windows\\System32\\drivers\\KytGuard64.sys";

MachineOptions Options(int width, bool administrator) {
    MachineOptions options;
    options.processorWidth = width;
    options.administrator = administrator;
    return options;
}

// Leaves an empty file behind, and empties one that exists. The handle is closed on return, so a
// later RemoveFile does not meet a file held open here. The folder must exist already.
bool Create(const std::u16string& path) {
    std::unique_ptr<File> file;
    return Files().Open(path, {kAccessWrite, kShareRead, Disposition::kCreateAlways}, file) ==
           kErrorSuccess;
}

TEST(ProcessesAreaTest, Wow64FollowsTheMachineWidth) {
    for (int width : {32, 64}) {
        TempMachine machine(Options(width, true));
        // Starts as the opposite of the expected answer, so a call that leaves it alone fails:
        // width 32 starts at true and expects false, width 64 the other way round.
        bool wow64 = width != 64;
        EXPECT_EQ(SystemProcesses().IsWow64Process(wow64), kErrorSuccess);
        EXPECT_EQ(wow64, width == 64) << width;
    }
}

TEST(ProcessesAreaTest, DebugPrivilegeOnlyForAnAdministrator) {
    for (bool administrator : {false, true}) {
        TempMachine machine(Options(64, administrator));
        EXPECT_EQ(SystemProcesses().IsAdministrator(), administrator);
        // A known privilege that the caller does not hold gives its own error, as on Windows, and
        // not a plain refusal.
        EXPECT_EQ(SystemProcesses().EnablePrivilege(u"SeDebugPrivilege"),
                  administrator ? kErrorSuccess : kErrorNotAllAssigned);
        // 1313 is the Windows error for a privilege name that does not exist; it comes back
        // whether or not the caller is an administrator.
        EXPECT_EQ(SystemProcesses().EnablePrivilege(u"SeNoSuchPrivilege"), 1313u);
    }
}

TEST(ProcessesAreaTest, KernelThirtyTwoExportsTheWow64Functions) {
    TempMachine machine;
    ModuleHandle module = nullptr;
    // Module names match in any letter case, while procedure names must match exactly, as the
    // lower-case name below shows.
    ASSERT_EQ(SystemProcesses().LoadSystemModule(u"KERNEL32.DLL", module), kErrorSuccess);
    EXPECT_TRUE(SystemProcesses().HasProcedure(module, "Wow64DisableWow64FsRedirection"));
    EXPECT_TRUE(SystemProcesses().HasProcedure(module, "Wow64RevertWow64FsRedirection"));
    EXPECT_FALSE(SystemProcesses().HasProcedure(module, "wow64revertwow64fsredirection"));
    SystemProcesses().FreeSystemModule(module);
    // Starts as an arbitrary non-null address, so the null checked below has to be set by the
    // failing call.
    ModuleHandle other = &module;
    EXPECT_EQ(SystemProcesses().LoadSystemModule(u"user32.dll", other), kErrorModNotFound);
    EXPECT_EQ(other, nullptr);
}

// A 64-bit machine with a drivers folder under both System32 and SysWOW64. With both in place, a
// file can be created on either side, and where it turns up shows whether the path was redirected.
class RedirectionTest : public ::testing::Test {
  protected:
    TempMachine machine_{Options(64, true)};
    std::string system32_ = "drives/C/Windows/System32/drivers/KytGuard64.sys";
    std::string wow64_ = "drives/C/Windows/SysWOW64/drivers/KytGuard64.sys";
    void SetUp() override {
        std::filesystem::create_directories(machine_.drive('C') + "/Windows/System32/drivers");
        std::filesystem::create_directories(machine_.drive('C') + "/Windows/SysWOW64/drivers");
    }
};

TEST_F(RedirectionTest, SystemFolderOfAThirtyTwoBitProgramIsSysWow64) {
    // Written to system32 but found in SysWOW64; the letter case of the folder names does not
    // matter.
    ASSERT_TRUE(Create(u"c:\\WINDOWS\\system32\\drivers\\KytGuard64.sys"));
    EXPECT_TRUE(machine_.Exists(wow64_));
    EXPECT_FALSE(machine_.Exists(system32_));
    // Another folder that merely begins alike is not redirected.
    ASSERT_TRUE(Create(u"C:\\Windows\\System32x"));
    EXPECT_TRUE(machine_.Exists("drives/C/Windows/System32x"));
}

TEST_F(RedirectionTest, DisabledOnOneThreadUntilReverted) {
    // Each disabling call hands back the state it found: saved holds "on" and again holds "off".
    // They are reverted in the opposite order, so the inner revert changes nothing and the outer
    // one turns redirection back on.
    void* saved = nullptr;
    ASSERT_EQ(SystemProcesses().DisableFsRedirection(saved), kErrorSuccess);
    void* again = nullptr;
    ASSERT_EQ(SystemProcesses().DisableFsRedirection(again), kErrorSuccess);
    ASSERT_TRUE(Create(kDriverFile));
    EXPECT_TRUE(machine_.Exists(system32_));
    EXPECT_FALSE(machine_.Exists(wow64_));

    // The switch belongs to the thread that set it. The new thread starts with redirection on, so
    // the same path now creates the second file, in SysWOW64.
    std::thread other([] { Create(kDriverFile); });
    other.join();
    EXPECT_TRUE(machine_.Exists(wow64_));

    ASSERT_EQ(SystemProcesses().RevertFsRedirection(again), kErrorSuccess);  // still off
    // Redirection is still off here, so this removes the System32 file; the same call after the
    // last revert removes the one in SysWOW64.
    EXPECT_EQ(Files().RemoveFile(kDriverFile), kErrorSuccess);
    EXPECT_FALSE(machine_.Exists(system32_));
    ASSERT_EQ(SystemProcesses().RevertFsRedirection(saved), kErrorSuccess);
    EXPECT_EQ(Files().RemoveFile(kDriverFile), kErrorSuccess);
    EXPECT_FALSE(machine_.Exists(wow64_));
    // An address that no disabling call handed out is refused as a state to go back to.
    EXPECT_EQ(SystemProcesses().RevertFsRedirection(&saved), kErrorInvalidParameter);
}

TEST(ProcessesAreaTest, NoRedirectionOnAThirtyTwoBitMachine) {
    TempMachine machine(Options(32, true));
    // With no SysWOW64 layer the path reaches the real System32, and there is nothing to switch
    // off, so disabling reports an invalid function.
    ASSERT_TRUE(Create(u"C:\\Windows\\System32\\KytGuard.sys"));
    EXPECT_TRUE(machine.Exists("drives/C/Windows/System32/KytGuard.sys"));
    void* saved = nullptr;
    EXPECT_EQ(SystemProcesses().DisableFsRedirection(saved), kErrorInvalidFunction);
}

TEST(ProcessesAreaTest, ModulePathOfAProgramOutsideTheDrives) {
    TempMachine machine;
    std::u16string path;
    ASSERT_EQ(SystemProcesses().ModulePath(path), kErrorSuccess);
    // The running test program itself lies on none of the machine's drives, so it has no path with
    // a drive letter.
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::u16string expected = u"\\\\?\\unix";
    for (char c : self) {
        // Each byte becomes one unit. Without the step through unsigned char, a byte such as 0xE6
        // could be sign-extended to 0xFFE6 instead of 0x00E6.
        expected += c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    EXPECT_EQ(path, expected);
    std::string back;
    // The way back needs no drive either and has to give exactly the path started from.
    ASSERT_EQ(host::ProgramHostPath(*host::CurrentMachine(), path, back), kErrorSuccess);
    EXPECT_EQ(back, self);
    std::unique_ptr<File> file;
    // Such a path names a program only; opening it as a file fails because it is on no drive.
    EXPECT_EQ(Files().Open(path, {}, file), kErrorPathNotFound);
}

TEST(ProcessesAreaTest, HostFilesOnDrivesKeepTheirDriveTheDeepestFirst) {
    TempMachine outer;
    std::filesystem::create_directories(outer.drive('C') + "/Web/site");
    MachineOptions options;
    // W is a folder inside drive C, so a file below it lies on two drives at once.
    options.mappedDrives = {{'W', outer.drive('C') + "/Web"}};
    ASSERT_EQ(host::CreateMachine(outer.root(), options), kErrorSuccess);
    // Follows CreateMachine so that CurrentMachine() is taken from the settings that include W.
    host::UseMachineRoot(outer.root());
    const host::Machine& machine = *host::CurrentMachine();
    // Both C:\Web\site\a.exe and W:\site\a.exe would name this file; the drive with the deepest
    // folder wins. Neither this file nor the next one is created, so the answer comes from the
    // path alone.
    EXPECT_EQ(host::WindowsPathOf(machine, outer.drive('C') + "/Web/site/a.exe"),
              u"W:\\site\\a.exe");
    EXPECT_EQ(host::WindowsPathOf(machine, outer.drive('C') + "/KytSoft/Uninstall.exe"),
              u"C:\\KytSoft\\Uninstall.exe");
    // A drive's own folder becomes its root, with the closing backslash.
    EXPECT_EQ(host::WindowsPathOf(machine, outer.drive('D')), u"D:\\");
}

TEST(ProcessesAreaTest, SnapshotShowsThisProcessAndOpenRefusesUnknownIds) {
    TempMachine machine;
    std::vector<ProcessEntry> entries;
    ASSERT_EQ(SystemProcesses().Snapshot(entries), kErrorSuccess);
    // Process ids on the machine are those of the host, so getpid() can be looked up in the
    // snapshot.
    auto self = static_cast<std::uint32_t>(::getpid());
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const ProcessEntry& e) { return e.processId == self; }));
    std::unique_ptr<Process> process;
    EXPECT_EQ(SystemProcesses().Open(kProcessAllAccess, 0, process), kErrorInvalidParameter);
    // Far above the highest process id Linux gives out, so it cannot belong to a running program.
    EXPECT_EQ(SystemProcesses().Open(kProcessAllAccess, 0x7FFFFFF0u, process),
              kErrorInvalidParameter);
    EXPECT_EQ(process, nullptr);
}

TEST(ProcessesAreaTest, StartingWhatIsNotThereFails) {
    TempMachine machine;
    std::unique_ptr<Process> process;
    // The three errors tell the cases apart: here the folder is missing, next the folder exists
    // but the file does not, and last the path names a folder and not a program.
    EXPECT_EQ(SystemProcesses().StartInNewConsole(u"C:\\KytSoft\\KytGuard.exe", process),
              kErrorPathNotFound);
    EXPECT_EQ(SystemProcesses().StartInNewConsole(u"C:\\Windows\\Uninstall.bat", process),
              kErrorFileNotFound);
    EXPECT_EQ(SystemProcesses().StartInNewConsole(u"C:\\Windows", process), kErrorAccessDenied);
    EXPECT_EQ(process, nullptr);
}

}  // namespace
}  // namespace kyt::os
