// The uninstaller after real installations on host machines: the real service program and
// host driver, the real service manager, registry, shell links, message boxes answered from
// the machine's answers file, and the batch run by the machine's cmd.exe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/service_control.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "uninstaller/tests/uninstall_machine.h"

namespace kyt::uninstaller {
namespace {

using ::testing::HasSubstr;
using testing::UninstallMachine;

const std::string kDir = "C:\\KytSoft\\Guard_100001";
const std::u16string kUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KytGuard";
const std::string kPrograms = "drives/C/ProgramData/Microsoft/Windows/Start Menu/Programs";
const std::string kGroup = kPrograms + "/Kyt软件/vidoz[免费版]";
const std::string kDesktopLink = "drives/C/Users/Administrator/Desktop/Kyt·vidoz[免费版].lnk";
const std::string kDriverFile = "drives/C/Windows/System32/drivers/KytGuard64.sys";
const std::string kThirtyTwoBitDriver = "drives/C/Windows/System32/drivers/KytGuard.sys";
const std::string kRedirectedDriver = "drives/C/Windows/SysWOW64/drivers/KytGuard64.sys";
const std::string kRecord = "drives/C/Windows/KytGuard.db";

class UninstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "the host driver mounts its filter over the drives: run as root";
        }
    }
};

// What the installation left that the uninstaller removes, each present or each gone.
void ExpectInstalled(const UninstallMachine& m, bool present) {
    const os::host::TempMachine& f = m.files();
    for (const std::string& path :
         {m.dir() + "/config.db", m.dir() + "/KytGdSvc.exe", m.dir() + "/KytGuard.exe",
          m.dir() + "/Log", kDesktopLink, kDriverFile, kGroup + "/Kyt·vidoz[免费版].lnk",
          kGroup + "/卸载Kyt·vidoz[免费版].lnk", kGroup}) {
        EXPECT_EQ(f.Exists(path), present) << path;
    }
    EXPECT_EQ(ServiceExists("KytGDSvc"), present);
    EXPECT_EQ(ServiceExists("KytGuard"), present);
    const auto name = m.installed().Text(kUninstallKey, u"DisplayName", os::kKeyWow64_64Key);
    EXPECT_EQ(name.has_value(), present);
    const auto types = m.installed().Number(
        u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KytGuard", u"TypesSupported");
    EXPECT_EQ(types.has_value(), present);
}

// What stays after Yes, also once the batch has run.
void ExpectKept(const UninstallMachine& m) {
    const os::host::TempMachine& f = m.files();
    EXPECT_TRUE(f.Exists(m.dir()));
    EXPECT_EQ(f.Get(m.dir() + "/notes.txt"), "mine");
    EXPECT_TRUE(f.Exists(kRecord));
    EXPECT_TRUE(f.Exists(kPrograms + "/Kyt软件"));
}

bool Gone(const UninstallMachine& m, const std::string& path) {
    return UninstallMachine::WaitUntil([&] { return !m.files().Exists(path); }, 30);
}

TEST_F(UninstallTest, NoChangesNothing) {
    UninstallMachine m(kDir);
    ASSERT_EQ(m.failure(), "");
    const testing::Outcome run = m.Uninstall({"no"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("exit code 0"));
    const std::vector<os::host::BoxRecord> boxes = m.installed().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "卸载后已保护的文件将失去保护,确定要卸载吗？");
    EXPECT_EQ(boxes[0].caption, "提醒");
    EXPECT_EQ(boxes[0].style, 0x124u);
    EXPECT_EQ(boxes[0].answer, 7);
    EXPECT_EQ(m.installed().ServiceState("KytGdSvc"), os::kServiceRunning);
    EXPECT_TRUE(m.installed().WaitForProtection(5));
    ASSERT_TRUE(m.installed().StopProduct()) << m.installed().Traces();
    EXPECT_TRUE(m.files().Exists(m.dir() + "/Uninstall.exe"));
    EXPECT_FALSE(m.files().Exists(m.dir() + "/Uninstall.BAT"));
    ExpectInstalled(m, true);
}

TEST_F(UninstallTest, YesRemovesTheProductAndTheBatchRemovesTheUninstallerThenItself) {
    UninstallMachine m(kDir);
    ASSERT_EQ(m.failure(), "");
    // A console that runs until it is ended, a log with a day's file and a folder, and a
    // file of the user's own.
    ASSERT_EQ(m.Shell("cp " + testing::Quoted(KYT_WAITING_PROGRAM) + " " +
                      m.HostQuoted(m.dir() + "/KytGuard.exe") + " && mkdir -p " +
                      m.HostQuoted(m.dir() + "/Log/old") + " && printf x > " +
                      m.HostQuoted(m.dir() + "/Log/2026-12-24.txt") + " && printf y > " +
                      m.HostQuoted(m.dir() + "/Log/old/a.txt") + " && printf mine > " +
                      m.HostQuoted(m.dir() + "/notes.txt")),
              0);
    // Files the other width's name or the redirected folder would wrongly take.
    ASSERT_EQ(m.Shell("printf s > " + m.HostQuoted(kThirtyTwoBitDriver) + " && mkdir -p " +
                      m.HostQuoted("drives/C/Windows/SysWOW64/drivers") + " && printf s > " +
                      m.HostQuoted(kRedirectedDriver)),
              0);
    ASSERT_EQ(m.Kythost({"run", "--no-wait", kDir + "\\KytGuard.exe"}).status, 0);

    const testing::Outcome run = m.Uninstall({"yes"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("exit code 0"));
    // Protection ends: the driver is gone from the drives and the marker can be written.
    ASSERT_TRUE(UninstallMachine::WaitUntil([&] { return !m.installed().Mounted(); }, 30));
    EXPECT_EQ(m.Shell("printf x > " + m.HostQuoted("drives/D/kytTamperProofDriver.txt")), 0);
    EXPECT_THAT(m.installed().Traces(), HasSubstr("Uninstall.exe: pid = "));
    EXPECT_TRUE(Gone(m, m.dir() + "/Uninstall.exe")) << m.installed().Traces();
    EXPECT_TRUE(Gone(m, m.dir() + "/Uninstall.BAT"));
    ExpectInstalled(m, false);
    ExpectKept(m);
    EXPECT_TRUE(m.files().Exists(kThirtyTwoBitDriver));
    EXPECT_TRUE(m.files().Exists(kRedirectedDriver));
}

// A batch planted before (here: lines that would delete a file of the user's) is not
// run: the uninstaller writes its own anew. The path has a blank, an ampersand and a
// percent sign, which the batch must take as part of the path.
TEST_F(UninstallTest, APlantedBatchIsReplacedNotRun) {
    const std::string dir = "C:\\Kyt 100% & Co\\Guard_100001";
    UninstallMachine m(dir);
    ASSERT_EQ(m.failure(), "");
    ASSERT_EQ(m.Shell("printf v > " + m.HostQuoted("drives/C/victim.txt") + " && printf mine > " +
                      m.HostQuoted(m.dir() + "/notes.txt")),
              0);
    // Written outside the drives, then copied in: self-guard refuses renaming there.
    m.files().Put("old.bat", "@del /f /q \"C:\\victim.txt\"\r\n");
    ASSERT_EQ(m.Shell("cat " + m.HostQuoted("old.bat") + " > " +
                      m.HostQuoted(m.dir() + "/Uninstall.BAT")),
              0);

    const testing::Outcome run = m.Uninstall({"yes"});
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(UninstallMachine::WaitUntil([&] { return !m.installed().Mounted(); }, 30));
    EXPECT_TRUE(Gone(m, m.dir() + "/Uninstall.exe"));
    EXPECT_TRUE(Gone(m, m.dir() + "/Uninstall.BAT"));
    EXPECT_EQ(m.files().Get("drives/C/victim.txt"), "v");
    ExpectInstalled(m, false);
    ExpectKept(m);
}

// A copy of the uninstaller anywhere but the installation folder (the service's registered
// program's) shows its box and changes nothing, there or in the installation.
TEST_F(UninstallTest, ACopyOutsideTheInstallationChangesNothing) {
    UninstallMachine m(kDir);
    ASSERT_EQ(m.failure(), "");
    const std::string elsewhere = "drives/D/site";
    ASSERT_EQ(m.Shell("mkdir -p " + m.HostQuoted(elsewhere + "/Log") + " && printf day > " +
                      m.HostQuoted(elsewhere + "/Log/today.log") + " && printf site > " +
                      m.HostQuoted(elsewhere + "/config.db") + " && cp " +
                      m.HostQuoted(m.dir() + "/Uninstall.exe") + " " +
                      m.HostQuoted(elsewhere + "/Uninstall.exe")),
              0);
    const testing::Outcome run = m.Kythost({"run", "D:\\site\\Uninstall.exe"}, 90);
    EXPECT_THAT(run.out, HasSubstr("exit code 0"));
    const std::vector<os::host::BoxRecord> boxes = m.installed().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "此卸载程序不在Kyt·vidoz[免费版]的安装目录中，未做任何更改！");
    EXPECT_EQ(boxes[0].caption, "提醒");
    EXPECT_EQ(boxes[0].style, 0x30u);
    EXPECT_EQ(m.installed().ServiceState("KytGdSvc"), os::kServiceRunning);
    ASSERT_TRUE(m.installed().StopProduct()) << m.installed().Traces();
    EXPECT_EQ(m.files().Get(elsewhere + "/Log/today.log"), "day");
    EXPECT_EQ(m.files().Get(elsewhere + "/config.db"), "site");
    EXPECT_TRUE(m.files().Exists(elsewhere + "/Uninstall.exe"));
    EXPECT_FALSE(m.files().Exists(elsewhere + "/Uninstall.BAT"));
    ExpectInstalled(m, true);
}

// Refused elevation changes nothing; allowed, the first instance waits for the elevated
// one, so everything is gone once it has ended.
TEST_F(UninstallTest, WithoutAdministratorRightsItRelaunchesElevatedAndWaits) {
    UninstallMachine m(kDir);
    ASSERT_EQ(m.failure(), "");
    ASSERT_EQ(m.Shell("printf mine > " + m.HostQuoted(m.dir() + "/notes.txt")), 0);
    // The test reads the service manager as an administrator, between the runs.
    ASSERT_EQ(m.Kythost({"set", "admin=0", "elevation=refuse"}).status, 0);
    testing::Outcome run = m.Uninstall({"yes"});
    EXPECT_THAT(run.out, HasSubstr("exit code 0"));
    ASSERT_EQ(m.Kythost({"set", "admin=1"}).status, 0);
    EXPECT_TRUE(m.installed().Boxes().empty());
    EXPECT_EQ(m.installed().ServiceState("KytGdSvc"), os::kServiceRunning);

    ASSERT_EQ(m.Kythost({"set", "admin=0", "elevation=allow"}).status, 0);
    run = m.Uninstall({});
    EXPECT_THAT(run.out, HasSubstr("exit code 0"));
    ASSERT_EQ(m.Kythost({"set", "admin=1"}).status, 0);
    // Gone already when the first instance has ended: it waited for the elevated one.
    EXPECT_FALSE(ServiceExists("KytGDSvc")) << m.installed().Traces();
    EXPECT_FALSE(ServiceExists("KytGuard"));
    const std::vector<os::host::BoxRecord> boxes = m.installed().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, 6);
    ASSERT_TRUE(UninstallMachine::WaitUntil([&] { return !m.installed().Mounted(); }, 30));
    EXPECT_TRUE(Gone(m, m.dir() + "/Uninstall.BAT"));
    ExpectInstalled(m, false);
    ExpectKept(m);
}

}  // namespace
}  // namespace kyt::uninstaller
