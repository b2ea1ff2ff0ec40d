// Whole installations by the worker on real host machines: the real service program and
// host driver from the payload, the real service manager, registry, shell links and
// message boxes answered from the machine's answers file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/config/stored_form.h"
#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "installer/existing/old_scramble.h"
#include "installer/tests/install_machine.h"
#include "installer/tests/scramble_helper.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"

namespace kyt::installer {
namespace {

using ::testing::HasSubstr;
using testing::InstallMachine;
using ::testing::StartsWith;

// Ends in a separator, so a service's name can be appended directly.
const std::u16string kServices = u"SYSTEM\\CurrentControlSet\\Services\\";
const std::u16string kUninstall =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KytGuard";
// One directory in three forms: for the worker's argument, for registry and link texts, and
// relative to the machine's folder on the host. They have to be changed together.
const std::string kDir = "C:\\KytSoft\\Guard_100001";
const std::u16string kDirW = u"C:\\KytSoft\\Guard_100001";
const std::string kDirHost = "drives/C/KytSoft/Guard_100001";
const std::u16string kStartMenu =
    u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Kyt软件\\vidoz[免费版]\\";

// A link that cannot be loaded yields a text no real target equals, so a failed comparison says
// that the link is missing.
std::u16string LinkTarget(const std::u16string& link) {
    os::LinkFields fields;
    return os::SystemShell().LoadLink(link, fields) == os::kErrorSuccess ? fields.target
                                                                         : u"(no link)";
}

// An earlier installation: `program` as KytGdSvc.exe in `hostDir`, registered as the
// service under `dir`, as that version's service program registered itself.
bool RegisterOldService(const InstallMachine& m, const std::string& hostDir, const char* program,
                        const std::u16string& dir) {
    // The empty file comes first and is then overwritten by the real program, whose file version
    // is what detection reads.
    m.machine().Put(hostDir + "/KytGdSvc.exe", "");
    std::filesystem::copy_file(program, m.machine().root() + "/" + hostDir + "/KytGdSvc.exe",
                               std::filesystem::copy_options::overwrite_existing);
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    os::ServiceDefinition old;
    old.name = u"KytGdSvc";
    old.startType = os::kServiceAutoStart;
    old.binaryPath = u"\"" + dir + u"\\KytGdSvc.exe\"";
    // The service is created only if the manager could be opened, and both results must be 0, the
    // success code. Callers assert the result, since without the service their run would be a
    // fresh installation.
    return os::Services().OpenManager({}, os::kScManagerAllAccess, manager.out()) == 0 &&
           os::Services().Create(manager.get(), old, service.out()) == 0;
}

class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running.
        if (geteuid() != 0) {
            GTEST_SKIP() << "the host driver mounts its filter over the drives: run as root";
        }
    }
};

// Checked after the first installation and again after the overwriting one, so both have to leave
// the same registration.
void ExpectDriverService(const InstallMachine& m) {
    const std::u16string key = kServices + u"KytGuard";
    // In a service's key, Type 1 is a kernel driver, Start 3 means started on demand and
    // ErrorControl 0 means that a failed start is ignored.
    EXPECT_EQ(m.Number(key, u"Type"), 1u);
    EXPECT_EQ(m.Number(key, u"Start"), 3u);
    EXPECT_EQ(m.Number(key, u"ErrorControl"), 0u);
    EXPECT_EQ(m.Text(key, u"ImagePath"), u"C:\\Windows\\system32\\drivers\\KytGuard64.sys");
    EXPECT_EQ(m.Text(key, u"DisplayName"), u"KytGuard");
    EXPECT_EQ(m.Text(key, u"Group"), u"FSFilter Activity Monitor");
    EXPECT_EQ(m.Text(key, u"DependOnService"), u"FltMgr");
    // The filter manager follows this value to the subkey of the same name, where it finds the
    // altitude. The two names have to agree.
    EXPECT_EQ(m.Text(key + u"\\Instances", u"DefaultInstance"), u"KytGuard Instance");
    EXPECT_EQ(m.Text(key + u"\\Instances\\KytGuard Instance", u"Altitude"), u"370020");
    EXPECT_EQ(m.Number(key + u"\\Instances\\KytGuard Instance", u"Flags"), 0u);
    // The service manager sets DeleteFlag on a service that is waiting to be deleted. A missing
    // value shows that the registration left behind is a lasting one.
    EXPECT_EQ(m.Number(key, u"DeleteFlag"), std::nullopt);
}

void ExpectEntries(const InstallMachine& m) {
    const std::u16string desktop = u"C:\\Users\\Administrator\\Desktop\\Kyt·vidoz[免费版].lnk";
    EXPECT_EQ(LinkTarget(desktop), kDirW + u"\\KytGuard.exe");
    EXPECT_EQ(LinkTarget(kStartMenu + u"Kyt·vidoz[免费版].lnk"), kDirW + u"\\KytGuard.exe");
    EXPECT_EQ(LinkTarget(kStartMenu + u"卸载Kyt·vidoz[免费版].lnk"), kDirW + u"\\Uninstall.exe");
    const std::uint32_t native = os::kKeyWow64_64Key;
    EXPECT_EQ(m.Text(kUninstall, u"DisplayIcon", native), kDirW + u"\\KytGuard.exe");
    EXPECT_EQ(m.Text(kUninstall, u"DisplayName", native), u"Kyt·vidoz[免费版]");
    EXPECT_EQ(m.Text(kUninstall, u"DisplayVersion", native), u"3.0.0.0");
    EXPECT_EQ(m.Text(kUninstall, u"Publisher", native), u"Morvane");
    EXPECT_EQ(m.Text(kUninstall, u"UninstallPath", native), kDirW + u"\\Uninstall.exe");
    EXPECT_EQ(m.Text(kUninstall, u"UninstallString", native), u"\"" + kDirW + u"\\Uninstall.exe\"");
    EXPECT_EQ(m.Text(kUninstall, u"URLUpdateInfo", native).value_or(u"").rfind(u"https://", 0), 0u);
    EXPECT_EQ(m.Text(kUninstall, u"DisplayName", os::kKeyWow64_32Key), std::nullopt);
    const std::u16string source =
        u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KytGuard";
    EXPECT_EQ(m.Text(source, u"EventMessageFile"), kDirW + u"\\KytGdSvc.exe");
    EXPECT_EQ(m.Number(source, u"TypesSupported"), 7u);
}

TEST_F(InstallTest, AFreshInstallationProtectsAndASecondOneKeepsTheConfiguration) {
    InstallMachine m;
    // No answers are queued, as a fresh installation has nothing to ask; the empty list of boxes
    // below confirms it.
    const testing::RunResult first = m.Install(kDir, {});
    ASSERT_EQ(first.status, 0) << first.output << m.Traces();
    EXPECT_THAT(first.output, HasSubstr("found=0"));
    EXPECT_TRUE(m.Boxes().empty());
    // The service state, the protection and the console's start can be seen only while the product
    // runs, so they are checked before it is stopped.
    EXPECT_EQ(m.ServiceState("KytGdSvc"), os::kServiceRunning);
    EXPECT_TRUE(m.WaitForProtection(60)) << m.Traces();
    EXPECT_TRUE(m.WaitForTrace("installer stub started: " + kDir + "\\KytGuard.exe", 20));
    ASSERT_TRUE(m.StopProduct()) << m.Traces();

    const os::host::TempMachine& files = m.machine();
    // The file is stored enciphered. Its first 10 characters after deciphering are exactly the
    // opening tag.
    EXPECT_EQ(DecipherFromText(files.Get(kDirHost + "/config.db")).substr(0, 10), "<KytGuard>");
    for (const char* name : {"KytGuard.exe", "KytGdSvc.exe", "Uninstall.exe"}) {
        EXPECT_TRUE(files.Exists(kDirHost + "/" + name)) << name;
    }
    // The driver is not left in the installation directory: its place is the system's driver
    // folder, checked next by comparing its size with the payload's.
    EXPECT_FALSE(files.Exists(kDirHost + "/KytGuard64.sys"));
    EXPECT_EQ(std::filesystem::file_size(files.root() +
                                         "/drives/C/Windows/System32/drivers/KytGuard64.sys"),
              std::filesystem::file_size(KYT_DRIVER_PROGRAM));
    // SysWOW64 is where Windows redirects a 32-bit program that writes to System32. A driver found
    // there would have missed the real folder.
    EXPECT_FALSE(files.Exists("drives/C/Windows/SysWOW64/drivers/KytGuard64.sys"));
    ExpectDriverService(m);
    EXPECT_EQ(m.Text(kServices + u"KytGdSvc", u"ImagePath"), u"\"" + kDirW + u"\\KytGdSvc.exe\"");
    const std::string record = files.Get("drives/C/Windows/KytGuard.db");
    // The comparison stops after "settime=", because the time itself differs from run to run.
    EXPECT_THAT(record, StartsWith("[kyt]\r\nversion=3.0.0.0\r\napppath=" + kDir + "\r\nsettime="));
    // SYSOK is the service's from its first start on.
    EXPECT_THAT(record, HasSubstr("\r\nSYSOK="));
    ExpectEntries(m);

    // The console has changed the configuration; overwriting keeps it.
    const std::string changed = EncipherToText("<KytGuard><Settings></Settings><Tasks></Tasks>");
    // Written after the product was stopped, and different from the default document, so a
    // configuration replaced by the second installation would be noticed.
    files.Put(kDirHost + "/config.db", changed);
    // The one answer is for the question about overwriting.
    const testing::RunResult second = m.Install(kDir, {"yes"});
    ASSERT_EQ(second.status, 0) << second.output << m.Traces();
    EXPECT_THAT(second.output, HasSubstr("found=1 version=3.0.0.0 directory=" + kDir));
    const std::vector<os::host::BoxRecord> boxes = m.Boxes();
    // Fatal, because the checks below index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "检查到已经安装3.0.0.0版本，是否覆盖安装？");
    EXPECT_EQ(boxes[0].caption, "提醒");
    // A yes/no box (4) with the question icon (0x20).
    EXPECT_EQ(boxes[0].style, 0x24u);
    ASSERT_TRUE(m.StopProduct()) << m.Traces();
    // Compares the stored text itself and not only its deciphered content, so even rewriting the
    // same settings in another enciphered form would fail.
    EXPECT_EQ(files.Get(kDirHost + "/config.db"), changed);
    ExpectDriverService(m);
}

// The folder already exists, made by another account (65534) for anyone to write in: the
// installation makes it root's, without group or other write, so that nobody else can put
// a file beside the programs.
TEST_F(InstallTest, NoDesktopShortcutUnlessWantedAndTheDefaultConfiguration) {
    InstallMachine m;
    const std::string folder = m.machine().root() + "/drives/D/Guard";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const testing::RunResult run = m.Install("D:\\Guard", {}, false);
    ASSERT_EQ(run.status, 0) << run.output << m.Traces();
    ASSERT_TRUE(m.StopProduct()) << m.Traces();
    EXPECT_FALSE(m.machine().Exists("drives/C/Users/Administrator/Desktop/Kyt·vidoz[免费版].lnk"));
    EXPECT_EQ(LinkTarget(kStartMenu + u"Kyt·vidoz[免费版].lnk"), u"D:\\Guard\\KytGuard.exe");
    EXPECT_EQ(DecipherFromText(m.machine().Get("drives/D/Guard/config.db")),
              "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass>"
              "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks>"
              "</Tasks>");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // As the account that made the folder would try it: a batch planted beside the
    // programs is refused, while a folder open to all still takes one (the account does
    // reach the drive).
    const std::string open = m.machine().root() + "/drives/D/open";
    std::filesystem::create_directories(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    for (const std::string& path : {m.machine().root(), m.machine().root() + "/drives",
                                    m.machine().drive('D')}) {
        ASSERT_EQ(::chmod(path.c_str(), 0711), 0) << path;
    }
    auto plant = [](const std::string& file) {
        return std::system(("timeout -s KILL 15 setpriv --reuid=65534 --regid=65534 "
                            "--clear-groups sh -c 'echo x > \"" + file + "\"' 2>/dev/null")
                               .c_str());
    };
    EXPECT_EQ(plant(open + "/Uninstall.BAT"), 0);
    EXPECT_NE(plant(folder + "/Uninstall.BAT"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Uninstall.BAT"));
}

TEST_F(InstallTest, ThirtyTwoBitWindowsRunsKytGuardSys) {
    os::host::MachineOptions options;
    // The processor width alone decides here which driver is expected: KytGuard.sys for 32 bits,
    // with no KytGuard64.sys beside it.
    options.processorWidth = 32;
    InstallMachine m(options);
    const testing::RunResult run = m.Install(kDir, {});
    ASSERT_EQ(run.status, 0) << run.output << m.Traces();
    EXPECT_TRUE(m.WaitForProtection(60)) << m.Traces();
    ASSERT_TRUE(m.StopProduct()) << m.Traces();
    EXPECT_EQ(m.Text(kServices + u"KytGuard", u"ImagePath"),
              u"C:\\Windows\\system32\\drivers\\KytGuard.sys");
    EXPECT_TRUE(m.machine().Exists("drives/C/Windows/System32/drivers/KytGuard.sys"));
    EXPECT_FALSE(m.machine().Exists("drives/C/Windows/System32/drivers/KytGuard64.sys"));
    // Read without a view flag, as 32-bit Windows has a single registry view.
    EXPECT_EQ(m.Text(kUninstall, u"DisplayVersion"), u"3.0.0.0");
}

TEST_F(InstallTest, Version2IsConvertedAndItsLeftoversRemoved) {
    InstallMachine m;
    const os::host::TempMachine& files = m.machine();
    const std::string dir = "drives/D/KytSoft/Guard_old";
    ASSERT_TRUE(RegisterOldService(m, dir, KYT_OLD_SERVICE_PROGRAM, u"D:\\KytSoft\\Guard_old"));
    // This makes D:\site.old a real folder, and its entry is converted with File 0.
    // D:\web\index.html is never created, and its entry gets File 1.
    files.Put("drives/D/site.old/index.html", "old site");
    // Two entries divided by "|||": the first has a subfolder with rights of its own, the second
    // has none and must come out without any Sub fields.
    const std::string oldDocument =
        "<Old><Data><Enabled>1</Enabled><MainPath>D:\\site.old</MainPath><MainNoPara>15"
        "</MainNoPara><SubPath>upload</SubPath><SubAllowPara>13</SubAllowPara>|||<Enabled>1"
        "</Enabled><MainPath>D:\\web\\index.html</MainPath><MainNoPara>4</MainNoPara></Data>";
    // The old document is stored in the old scrambled form, so the conversion has to read that
    // form and write the new enciphered one.
    files.Put(dir + "/config.db", testing::Scramble(oldDocument, OldScrambleKey()));
    for (const char* name :
         {"KytSite.url", "unins000.exe", "ReadMe.txt", "unins000.dat", "config.ini"}) {
        files.Put(dir + "/" + name, "old");
    }
    // The old menu folder lacks the suffix of the new one, so the two stand side by side and
    // removing the old one must not touch the new.
    const std::string oldMenu =
        "drives/C/ProgramData/Microsoft/Windows/Start Menu/Programs/Kyt软件/vidoz";
    files.Put(oldMenu + "/Kyt·vidoz.lnk", "old");
    files.Put("drives/C/Users/Public/Desktop/Kyt·vidoz.lnk", "old");

    const testing::RunResult run = m.Install("D:\\KytSoft\\Guard_old", {"yes"});
    ASSERT_EQ(run.status, 0) << run.output << m.Traces();
    EXPECT_THAT(run.output, HasSubstr("found=1 version=2.0.0.0 directory=D:\\KytSoft\\Guard_old"));
    ASSERT_TRUE(m.StopProduct()) << m.Traces();
    // The old numbers become single flags. MainNoPara 15 sets all the No flags except NoExe, and 4
    // sets NoWrite alone. SubAllowPara 13 (8 + 4 + 1) sets all the SubYes flags except SubYesExe.
    // Each converted entry ends with "<#@#>".
    EXPECT_EQ(DecipherFromText(files.Get(dir + "/config.db")),
              "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass>"
              "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks>"
              "<File>0</File><Enabled>1</Enabled><NoRead>1</NoRead><NoWrite>1</NoWrite>"
              "<NoDelete>1</NoDelete><NoExe>0</NoExe><NoCreate>1</NoCreate><NoRaname>1</NoRaname>"
              "<MainPath>D:\\site.old</MainPath><SubPath>upload</SubPath><SubYesRead>1</SubYesRead>"
              "<SubYesWrite>1</SubYesWrite><SubYesDelete>1</SubYesDelete><SubYesExe>0</SubYesExe>"
              "<SubYesCreate>1</SubYesCreate><SubYesRaname>1</SubYesRaname><#@#>"
              "<File>1</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
              "<NoDelete>0</NoDelete><NoExe>0</NoExe><NoCreate>0</NoCreate><NoRaname>0</NoRaname>"
              "<MainPath>D:\\web\\index.html</MainPath><#@#></Tasks>");
    for (const char* name :
         {"KytSite.url", "unins000.exe", "ReadMe.txt", "unins000.dat", "config.ini"}) {
        EXPECT_FALSE(files.Exists(dir + "/" + name)) << name;
    }
    // The folder itself has to be gone, not only the link in it.
    EXPECT_FALSE(files.Exists(oldMenu));
    EXPECT_FALSE(files.Exists("drives/C/Users/Public/Desktop/Kyt·vidoz.lnk"));
    std::u16string version;
    // The registered path is the same as before, so the new version number shows that the program
    // was replaced in place.
    EXPECT_TRUE(GetFileVersionString(u"D:\\KytSoft\\Guard_old\\KytGdSvc.exe", version));
    EXPECT_EQ(version, u"3.0.0.0");
}

// A task of config.db keeping D:\\site from change, as the console would add it.
const std::string kSiteTask =
    "<File>0</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
    "<NoDelete>1</NoDelete><NoExe>0</NoExe><NoCreate>1</NoCreate><NoRaname>1</NoRaname>"
    "<MainPath>D:\\site</MainPath><#@#>";

// The installer's document with the site task.
std::string ConfigurationWithTask() {
    return "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass>"
           "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks>" +
           kSiteTask + "</Tasks>";
}

// An installation whose configuration holds the site task, running with it in force.
bool InstallWithTask(const InstallMachine& m, std::string& failure) {
    const testing::RunResult run = m.Install(kDir, {});
    if (run.status != 0 || !m.WaitForGoodStart(60) || !m.StopProduct()) {
        failure = "installation: " + run.output + m.Traces();
        return false;
    }
    m.machine().Put("drives/D/site/index.html", "<html>home</html>");
    m.machine().Put(kDirHost + "/config.db", EncipherToText(ConfigurationWithTask()));
    if (!StartServiceByName("KytGdSvc") || !m.WaitForRefusedWrite("drives/D/site/index.html", 60) ||
        !m.WaitForGoodStart(60)) {
        failure = "the task is not in force: " + m.Traces();
        return false;
    }
    return true;
}

// An upgrade over the running installation whose one step fails on purpose, through the
// seam: what is left is a product that runs, with the same configuration and record, and
// that the next start of the installer finds.
struct UpgradeFault {
    const char* name;
    const char* fault;  // the runner's fail=STEP
    std::vector<std::string> answers;
    const char* lastBox;  // the failure's box; none when the installation goes on
};

void PrintTo(const UpgradeFault& fault, std::ostream* out) {
    *out << fault.name;
}

class UpgradeFaultTest : public InstallTest, public ::testing::WithParamInterface<UpgradeFault> {};

TEST_P(UpgradeFaultTest, LeavesAProductThatRunsWithItsConfiguration) {
    const UpgradeFault& c = GetParam();
    InstallMachine m;
    std::string failure;
    ASSERT_TRUE(InstallWithTask(m, failure)) << failure;
    const std::string configuration = m.machine().Get(kDirHost + "/config.db");
    const std::string apppath = "\r\napppath=" + kDir + "\r\n";

    const testing::RunResult upgrade = m.Install(kDir, c.answers, true, c.fault);
    EXPECT_EQ(upgrade.status, c.lastBox != nullptr ? 3 : 0) << upgrade.output << m.Traces();
    const std::vector<os::host::BoxRecord> boxes = m.Boxes();
    ASSERT_EQ(boxes.size(), c.lastBox != nullptr ? 2u : 1u) << m.Traces();
    EXPECT_EQ(boxes[0].text, "检查到已经安装3.0.0.0版本，是否覆盖安装？");
    if (c.lastBox != nullptr) {
        EXPECT_THAT(boxes[1].text, StartsWith(c.lastBox));
    }
    EXPECT_TRUE(m.WaitForRefusedWrite("drives/D/site/index.html", 60)) << m.Traces();
    EXPECT_EQ(m.ServiceState("KytGdSvc"), os::kServiceRunning);

    // The installer's next start finds the installation (No then changes nothing).
    const testing::RunResult next = m.Install(kDir, {"no"});
    EXPECT_THAT(next.output, HasSubstr("found=1 version=3.0.0.0 directory=" + kDir));
    ASSERT_TRUE(m.StopProduct()) << m.Traces();
    EXPECT_EQ(m.machine().Get(kDirHost + "/config.db"), configuration);
    EXPECT_THAT(m.machine().Get("drives/C/Windows/KytGuard.db"), HasSubstr(apppath));
    for (const char* name : {"KytGuard.exe", "KytGdSvc.exe", "Uninstall.exe"}) {
        EXPECT_EQ(std::filesystem::file_size(m.machine().root() + "/" + kDirHost + "/" + name),
                  std::filesystem::file_size(
                      name == std::string("KytGdSvc.exe") ? KYT_SERVICE_PROGRAM : KYT_STUB_PROGRAM))
            << name;
    }
    EXPECT_EQ(std::filesystem::file_size(m.machine().root() +
                                         "/drives/C/Windows/System32/drivers/KytGuard64.sys"),
              std::filesystem::file_size(KYT_DRIVER_PROGRAM));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpgradeFaultTest,
    ::testing::Values(UpgradeFault{"FolderAccess", "access", {"yes"}, "设置安装目录权限失败!"},
                      UpgradeFault{"DriverFile",
                                   "write:\\drivers\\KytGuard64.sys",
                                   {"yes"},
                                   "拷贝驱动文件失败，权限不足!"},
                      UpgradeFault{"Registration", "register", {"yes", "no"}, "注册驱动服务失败"},
                      UpgradeFault{"Console", "write:\\KytGuard.exe", {"yes"}, "写入UI文件失败"},
                      UpgradeFault{"Service", "write:\\KytGdSvc.exe", {"yes"}, "写入文件失败!"},
                      UpgradeFault{"Uninstaller", "write:\\Uninstall.exe", {"yes"}, nullptr},
                      UpgradeFault{"Record", "write:\\KytGuard.db", {"yes"}, nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// A 2.0.0.0 file that does not descramble to an old document (another scramble key, a
// damaged file): nothing converted and nothing lost — the old bytes kept beside the new
// default configuration, and the user told where.
TEST_F(InstallTest, Version2AFileThatIsNoOldDocumentIsKeptBeside) {
    InstallMachine m;
    const os::host::TempMachine& files = m.machine();
    const std::string dir = "drives/D/KytSoft/Guard_old";
    ASSERT_TRUE(RegisterOldService(m, dir, KYT_OLD_SERVICE_PROGRAM, u"D:\\KytSoft\\Guard_old"));
    ScrambleKey other = OldScrambleKey();
    other.addendQ += 3;
    const std::string stored = testing::Scramble(
        "<Data><Enabled>1</Enabled><MainPath>D:\\site</MainPath><MainNoPara>15</MainNoPara>"
        "</Data>",
        other);
    files.Put(dir + "/config.db", stored);

    const testing::RunResult run = m.Install("D:\\KytSoft\\Guard_old", {"yes"});
    ASSERT_EQ(run.status, 0) << run.output << m.Traces();
    const std::vector<os::host::BoxRecord> boxes = m.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text,
              "旧版本的配置文件无法转换，原文件已保留为D:\\KytSoft\\Guard_old\\config.db.old，"
              "请重新添加保护任务！");
    EXPECT_EQ(boxes[1].style, 0x30u);
    ASSERT_TRUE(m.StopProduct()) << m.Traces();
    EXPECT_EQ(files.Get(dir + "/config.db.old"), stored);
    EXPECT_EQ(DecipherFromText(files.Get(dir + "/config.db")).substr(0, 10), "<KytGuard>");
}

// Installations that end early need no filter: these run as any user.
TEST(InstallEnds, AnEmptyDirectoryShowsItsBoxAndEnds) {
    InstallMachine m;
    const testing::RunResult run = m.Install("", {});
    // Status 3 together with "ended" marks a run that stopped before completing; the other tests
    // of this group expect the same status.
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_THAT(run.output, HasSubstr("ended"));
    const std::vector<os::host::BoxRecord> boxes = m.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "安装目录没有选择!");
    EXPECT_EQ(boxes[0].caption, "提醒");
    EXPECT_EQ(boxes[0].style, 0x10u);
}

TEST(InstallEnds, ANewerInstalledVersionIsRefused) {
    InstallMachine m;
    ASSERT_TRUE(RegisterOldService(m, "drives/C/Kyt", KYT_NEWER_SERVICE_PROGRAM, u"C:\\Kyt"));
    // No answers are queued: the newer version is refused outright, without the question about
    // overwriting.
    const testing::RunResult run = m.Install("C:\\Kyt", {});
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_THAT(run.output, HasSubstr("found=1 version=3.0.0.1 directory=C:\\Kyt"));
    const std::vector<os::host::BoxRecord> boxes = m.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "检查到已经安装3.0.0.1版本，高于当前安装3.0.0.0版本,请卸载之后再安装！");
    EXPECT_EQ(boxes[0].style, 0x10u);
}

TEST(InstallEnds, NoToOverwritingChangesNothing) {
    InstallMachine m;
    const std::string dir = "drives/D/KytSoft/Guard_old";
    ASSERT_TRUE(RegisterOldService(m, dir, KYT_OLD_SERVICE_PROGRAM, u"D:\\KytSoft\\Guard_old"));
    // This is no valid configuration in either form. It only has to come back unchanged, so any
    // conversion or rewriting would show.
    m.machine().Put(dir + "/config.db", "old scrambled text");
    const testing::RunResult run = m.Install("D:\\KytSoft\\Guard_old", {"no"});
    EXPECT_EQ(run.status, 3) << run.output;
    ASSERT_EQ(m.Boxes().size(), 1u);
    EXPECT_EQ(m.Boxes()[0].text, "检查到已经安装2.0.0.0版本，是否覆盖安装？");
    // 7 is IDNO, the value Windows returns for the No button.
    EXPECT_EQ(m.Boxes()[0].answer, 7);
    EXPECT_EQ(m.machine().Get(dir + "/config.db"), "old scrambled text");
    std::u16string version;
    EXPECT_TRUE(GetFileVersionString(u"D:\\KytSoft\\Guard_old\\KytGdSvc.exe", version));
    EXPECT_EQ(version, u"2.0.0.0");
    // No driver file and no record file: the refusal comes before the worker puts anything on the
    // machine.
    EXPECT_FALSE(m.machine().Exists("drives/C/Windows/System32/drivers/KytGuard64.sys"));
    EXPECT_FALSE(m.machine().Exists("drives/C/Windows/KytGuard.db"));
}

// A machine where the service manager refuses the program: each round's two tries fail.
TEST(InstallEnds, AFailingRegistrationAsksAfterEveryTwoTries) {
    os::host::MachineOptions options;
    // Without administrator rights, opening the service manager fails with error 5, access denied,
    // which is the text counted in the traces below.
    options.administrator = false;
    InstallMachine m(options);
    // Each "yes" starts another round and "no" ends the run, so three answers mean three rounds
    // with one box each.
    const testing::RunResult run = m.Install("C:\\Kyt", {"yes", "yes", "no"});
    EXPECT_EQ(run.status, 3) << run.output;
    const std::vector<os::host::BoxRecord> boxes = m.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const os::host::BoxRecord& box : boxes) {
        EXPECT_THAT(box.text, StartsWith("注册驱动服务失败，可能是部分安全软件误拦截"));
        EXPECT_EQ(box.style, 0x14u);
    }
    const std::string traces = m.Traces();
    std::size_t tries = 0;
    for (std::size_t at = traces.find("OpenSCManager false 5"); at != std::string::npos;
         at = traces.find("OpenSCManager false 5", at + 1)) {
        ++tries;
    }
    // Three rounds of two tries each give 3 * 2 = 6 failed openings. One more or one less would
    // mean that the question came at the wrong moment.
    EXPECT_EQ(tries, 6u);
}

}  // namespace
}  // namespace kyt::installer
