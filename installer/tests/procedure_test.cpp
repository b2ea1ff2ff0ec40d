// The installation sequence over a temporary host machine, with scripted message boxes,
// a counting sleep and a payload of a few bytes: the paths that end it early, the driver's
// placement and the registration's retry rounds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "common/text.h"
#include "installer/payload/driver_placement.h"
#include "installer/procedure/install_procedure.h"
#include "installer/tests/fault_areas.h"
#include "installer/tests/installer_fakes.h"
#include "platform/host/debug/debug_channel.h"
#include "platform/tests/temp_machine.h"

namespace kyt::installer {
namespace {

using testing::CountingSleeper;
using testing::FakeBoxes;
using testing::FakeHost;
using testing::FakeResources;

constexpr std::uint32_t kErrorOk = 0x10;     // MB_OK | MB_ICONERROR
constexpr std::uint32_t kQuestion = 0x24;    // MB_YESNO | MB_ICONQUESTION
constexpr std::uint32_t kErrorYesNo = 0x14;  // MB_YESNO | MB_ICONERROR

const std::u16string kRetryText =
    u"注册驱动服务失败，可能是部分安全软件误拦截，请关闭之（注：部分软件需要卸载才行）!"
    u"\r\n\r\n是否重试？";

// The worker runs on a thread of its own, as in the installer (redirection is per thread).
InstallOutcome RunOnWorker(FakeHost& host) {
    InstallOutcome outcome = InstallOutcome::Ended;
    // RunInstallation is called directly, so its outcome can be returned. The captured references
    // stay valid because the thread is joined before this function returns.
    std::thread worker([&] { outcome = RunInstallation(host); });
    worker.join();
    return outcome;
}

// As the worker places it: on a thread of its own.
DriverPlacement PlaceOnWorker(const std::string& driver, std::u16string& placed) {
    // The view only points at the bytes of driver, so that string must live until the thread has
    // been joined.
    os::ResourceView view;
    view.data = reinterpret_cast<const std::uint8_t*>(driver.data());
    view.size = static_cast<std::uint32_t>(driver.size());
    DriverPlacement result = DriverPlacement::NotCopied;
    std::thread worker([&] { result = PlaceDriver(view, placed); });
    worker.join();
    return result;
}

// Each test gets a machine of its own, and the fakes stand in for message boxes, sleep and
// resources as long as the fixture lives. Files, registry and services still go to the temporary
// machine unless a test puts a further area over them.
class ProcedureTest : public ::testing::Test {
  protected:
    explicit ProcedureTest(os::host::MachineOptions options = {}) : machine_(options) {}
    void SetUp() override { ASSERT_EQ(machine_.created(), os::kErrorSuccess); }

    // Assigns into the object that boxesArea_ was given, so the area stays in force. The
    // assignment also empties shown, which is why loops can expect one box for each case.
    void Answer(std::deque<int> answers) { boxes_ = FakeBoxes(std::move(answers)); }
    // Every entry of the payload, each with a text of its own.
    void AddPayload() {
        resources_.Add(u"SYS", 120, "new driver");
        resources_.Add(u"EXE", 113, "new console");
        resources_.Add(u"EXE", 114, "new service");
        resources_.Add(u"EXE", 122, "new uninstaller");
        resources_.Add(u"DB", 121, "default configuration");
    }
    // Counts occurrences within the joined texts, so a part of a trace is enough and a trace
    // holding the text twice counts twice.
    std::size_t TraceCount(const std::string& text) const {
        std::string log;
        for (const os::host::DebugRecord& record :
             os::host::ReadDebugChannel(machine_.root() + "/debug.log")) {
            log += record.text + "\n";
        }
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos;
             at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    os::host::TempMachine machine_;
    FakeBoxes boxes_;
    CountingSleeper sleeper_;
    FakeResources resources_;
    FakeHost host_;
    // The areas are declared after the fakes they refer to. Members are destroyed in reverse
    // order, so each area ends while its fake still exists.
    os::ScopedArea<os::MessageBoxes> boxesArea_{boxes_};
    os::ScopedArea<os::Sleeper> sleepArea_{sleeper_};
    os::ScopedArea<os::Resources> resourcesArea_{resources_};
};

TEST_F(ProcedureTest, AnEmptyDirectoryIsRefusedAndNothingIsWritten) {
    // FakeHost starts with an empty directory, and no payload is added: the message about the
    // directory shows that it is checked before the payload.
    EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, u"安装目录没有选择!");
    EXPECT_EQ(boxes_.shown[0].caption, u"提醒");
    EXPECT_EQ(boxes_.shown[0].style, kErrorOk);
    EXPECT_EQ(boxes_.shown[0].owner, 0x1234u);
    EXPECT_EQ(host_.ended, 1);
    EXPECT_FALSE(machine_.Exists("drives/C/Windows/KytGuard.db"));
}

TEST_F(ProcedureTest, AFoundVersionIsRefusedWhenNewerElseOverwritingIsAsked) {
    struct Case {
        std::u16string installed;
        std::u16string text;
        std::uint32_t style;
    };
    const Case cases[] = {
        {u"3.0.0.1", u"检查到已经安装3.0.0.1版本，高于当前安装3.0.0.0版本,请卸载之后再安装！",
         kErrorOk},
        {u"3.0.0.0", u"检查到已经安装3.0.0.0版本，是否覆盖安装？", kQuestion},
        {u"2.5.0.0", u"检查到已经安装2.5.0.0版本，是否覆盖安装？", kQuestion},
        // Compared as text: "1" is below "3".
        {u"10.0.0.0", u"检查到已经安装10.0.0.0版本，是否覆盖安装？", kQuestion},
    };
    machine_.Put("drives/C/KytSoft/Guard_1/KytGuard.exe", "console");
    for (const Case& c : cases) {
        Answer({os::kIdNo});
        // A new host resets ended to 0, so the check for 1 below holds for each case by itself.
        host_ = FakeHost();
        host_.directory = u"C:\\KytSoft\\Guard_1";
        host_.installed = {true, c.installed, host_.directory};
        EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].text, c.text);
        EXPECT_EQ(boxes_.shown[0].style, c.style);
        EXPECT_EQ(host_.ended, 1);
    }
    // No answer changed anything: the old programs were not even stopped.
    EXPECT_EQ(machine_.Get("drives/C/KytSoft/Guard_1/KytGuard.exe"), "console");
    // The sleeper is not reset in the loop, so this covers all the cases together.
    EXPECT_TRUE(sleeper_.slept.empty());
}

TEST_F(ProcedureTest, VersionsCompareAsCaseInsensitiveText) {
    EXPECT_TRUE(IsNewerVersion(u"3.0.0.1", u"3.0.0.0"));
    EXPECT_TRUE(IsNewerVersion(u"3.0.0.0.1", u"3.0.0.0"));
    EXPECT_TRUE(IsNewerVersion(u"4", u"3.0.0.0"));
    EXPECT_FALSE(IsNewerVersion(u"3.0.0.0", u"3.0.0.0"));
    EXPECT_FALSE(IsNewerVersion(u"10.0.0.0", u"3.0.0.0"));
    // B and b count as the same letter, so these two versions are equal and neither is newer.
    EXPECT_FALSE(IsNewerVersion(u"3.0.0.0B", u"3.0.0.0b"));
    EXPECT_TRUE(IsNewerVersion(u"3.0.0.0c", u"3.0.0.0B"));
}

TEST_F(ProcedureTest, ADirectoryThatCannotBeMadeIsRefused) {
    // With the whole payload present, the failure can only come from the directory.
    AddPayload();
    // The first path names no drive, and the second names a drive the machine does not have.
    for (const char16_t* directory : {u"KytSoft", u"Q:\\KytSoft\\Guard"}) {
        Answer({});
        host_.directory = directory;
        EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].text, u"创建目录失败!");
    }
}

// Before anything changes: a payload without the driver of the width or a program ends
// the sequence with nothing made.
TEST_F(ProcedureTest, AMissingPayloadEndsItBeforeAnythingIsMade) {
    struct Case {
        std::vector<std::uint32_t> present;  // "SYS" 120, "EXE" 113 and 114 of them
        std::u16string text;
    };
    // The first case lacks 120 and gets the driver's message. The others lack 113 or 114 and share
    // the message for programs, so the two kinds of entry are told apart only by text.
    const Case cases[] = {{{113, 114}, u"释放驱动文件失败!"},
                          {{120, 114}, u"释放资源失败!"},
                          {{120, 113}, u"释放资源失败!"}};
    for (const Case& c : cases) {
        // Entries are only ever added or replaced, so without a new object those of the case
        // before would stay and hide what is missing.
        resources_ = FakeResources();
        for (std::uint32_t id : c.present) {
            resources_.Add(id == 120 ? u"SYS" : u"EXE", id, "bytes");
        }
        Answer({});
        host_ = FakeHost();
        host_.directory = u"D:\\KytSoft\\a\\Guard_7";
        EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].text, c.text);
        EXPECT_EQ(host_.ended, 1);
        // Even the topmost missing level must not have been made, which puts the payload check
        // before the creation of folders.
        EXPECT_FALSE(machine_.Exists("drives/D/KytSoft"));
    }
}

TEST_F(ProcedureTest, EveryMissingLevelIsMadeAndProtectedBeforeALaterStepEndsIt) {
    AddPayload();
    // A folder where the driver file should be: it cannot be written.
    machine_.Put("drives/C/Windows/System32/drivers/KytGuard64.sys/x", "");
    // None of these levels exists yet. The payload is complete and the path is good, so the run
    // gets as far as the driver file, which the folder in its place blocks.
    host_.directory = u"D:\\KytSoft\\a\\b\\Guard_7";
    EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
    // The folders made on the way stay, although the installation ended without success.
    EXPECT_TRUE(machine_.Exists("drives/D/KytSoft/a/b/Guard_7"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, u"拷贝驱动文件失败，权限不足!");
    struct stat folder {};
    // The worker runs in this process, so the folder should belong to its effective user. The mask
    // 022 is the write permission of group and others: mode 0755 passes, 0775 does not.
    ASSERT_EQ(::stat((machine_.root() + "/drives/D/KytSoft/a/b/Guard_7").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 022, 0u);
}

TEST_F(ProcedureTest, AFolderWhoseAccessCannotBeSetEndsIt) {
    AddPayload();
    testing::RefusedFolderAccess refused;
    os::ScopedArea<os::FolderAccess> area(refused);
    host_.directory = u"D:\\Guard";
    EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, u"设置安装目录权限失败!");
    EXPECT_EQ(boxes_.shown[0].style, kErrorOk);
    // No driver file yet: the access of the folder is set before the driver is placed, so a
    // refusal leaves the system folder untouched.
    EXPECT_FALSE(machine_.Exists("drives/C/Windows/System32/drivers/KytGuard64.sys"));
}

TEST_F(ProcedureTest, AProgramThatCannotBeWrittenOrLoadedEndsWithItsMessage) {
    struct Case {
        const char* readOnly;  // a file the program cannot replace, or none
        bool console;          // whether the payload carries the console
        std::u16string text;
    };
    // The first two cases carry both programs and fail on writing one of them, each with its own
    // message. The third has nothing that blocks writing but lacks the console, so it ends with
    // the message for a missing resource.
    const Case cases[] = {
        {"KytGuard.exe", true, u"写入UI文件失败，请检查UI程序是否在运行!"},
        {"KytGdSvc.exe", true, u"写入文件失败!"},
        {nullptr, false, u"释放资源失败!"},
    };
    int n = 0;
    for (const Case& c : cases) {
        resources_ = FakeResources();
        resources_.Add(u"SYS", 120, "driver64");
        resources_.Add(u"EXE", 114, "service");
        if (c.console) {
            resources_.Add(u"EXE", 113, "console");
        }
        // Each case has a folder of its own, so a file left by one case cannot influence the next.
        // keep.txt makes the folder exist beforehand.
        const std::string folder = "drives/C/Guard_" + std::to_string(++n);
        machine_.Put(folder + "/keep.txt", "");
        if (c.readOnly != nullptr) {
            const std::string file = machine_.root() + "/" + folder + "/" + c.readOnly;
            machine_.Put(folder + "/" + c.readOnly, "in use");
            std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        }
        Answer({});
        host_ = FakeHost();
        host_.directory = u"C:\\Guard_" + Utf8ToWide(std::to_string(n));
        EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
        ASSERT_EQ(boxes_.shown.size(), 1u) << n;
        EXPECT_EQ(boxes_.shown[0].text, c.text);
        EXPECT_EQ(boxes_.shown[0].style, kErrorOk);
        EXPECT_EQ(host_.ended, 1);
        // Nothing after the failing step: no record, no configuration.
        EXPECT_FALSE(machine_.Exists(folder + "/config.db"));
    }
    // Checked once after the loop because the record lies in the Windows folder, which all the
    // cases share.
    EXPECT_FALSE(machine_.Exists("drives/C/Windows/KytGuard.db"));
}

// An upgrade over an installation whose every file says "old ...": a step that fails puts
// back what the upgrade replaced and starts the old service again (here none is registered,
// so its start is traced as refused), before the failure's box.
enum class Fault { DriverFile, Registration, Console, Service, FolderAccess };

// One failing step and the text of the box that must report it. name becomes the last part of the
// test's name.
struct UpgradeCase {
    const char* name;
    Fault fault;
    std::u16string lastBox;
};

// ProcedureTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class UpgradeFailureTest : public ProcedureTest, public ::testing::WithParamInterface<UpgradeCase> {
  protected:
    const std::string dir_ = "drives/C/KytSoft/Guard_1";
    // Paths and contents that must be the same after the failure as before. dir_ has to be
    // declared first, because members are initialized in the order of their declaration and these
    // paths use it.
    const std::vector<std::pair<std::string, std::string>> old_ = {
        {dir_ + "/KytGuard.exe", "old console"},
        {dir_ + "/KytGdSvc.exe", "old service"},
        {dir_ + "/Uninstall.exe", "old uninstaller"},
        {dir_ + "/config.db", "old configuration"},
        {"drives/C/Windows/KytGuard.db", "old record"},
        {"drives/C/Windows/System32/drivers/KytGuard64.sys", "old driver"},
    };
};

TEST_P(UpgradeFailureTest, LeavesTheOldInstallationAndStartsIt) {
    for (const auto& [path, bytes] : old_) {
        machine_.Put(path, bytes);
    }
    // A 32-bit program's access to system32 is redirected to SysWOW64 on 64-bit Windows. This file
    // must survive, which shows that the upgrade neither replaced nor removed the wrong copy.
    machine_.Put("drives/C/Windows/SysWOW64/drivers/KytGuard64.sys", "not the real one");
    AddPayload();
    const Fault fault = GetParam().fault;
    // The file system area is in force for every case, so the faults that are not about files get
    // a text that no path used here contains.
    testing::FullDiskFiles fullDisk(fault == Fault::DriverFile ? u"\\KytGuard64.sys"
                                    : fault == Fault::Console  ? u"\\KytGuard.exe"
                                    : fault == Fault::Service  ? u"\\KytGdSvc.exe"
                                                               : u"\\none\\");
    testing::RefusedFolderAccess refusedAccess;
    testing::NoDriverServiceManager noDriverService;
    os::ScopedArea<os::FileSystem> filesArea(fullDisk);
    // These two areas are optional because entering one is what causes its fault. They are
    // declared after the fakes and so end before them.
    std::optional<os::ScopedArea<os::FolderAccess>> accessArea;
    std::optional<os::ScopedArea<os::ServiceManager>> servicesArea;
    if (fault == Fault::FolderAccess) {
        accessArea.emplace(refusedAccess);
    }
    if (fault == Fault::Registration) {
        servicesArea.emplace(noDriverService);
    }
    // Yes agrees to overwriting the installed 3.0.0.0. No goes to the failure's box; for
    // Registration that box asks whether to retry, and No ends the run instead of starting another
    // round.
    Answer({os::kIdYes, os::kIdNo});
    host_.directory = u"C:\\KytSoft\\Guard_1";
    host_.installed = {true, u"3.0.0.0", host_.directory};
    EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
    // Box 0 is the question about overwriting and box 1 the failure. A third would mean that a
    // step went on after the failure or reported it twice.
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, GetParam().lastBox);
    EXPECT_EQ(host_.ended, 1);
    for (const auto& [path, bytes] : old_) {
        EXPECT_EQ(machine_.Get(path), bytes) << path;
    }
    EXPECT_EQ(machine_.Get("drives/C/Windows/SysWOW64/drivers/KytGuard64.sys"), "not the real one");
    // 1060 is the Windows error for a service that does not exist. Exactly one such trace means
    // that the restart was tried once.
    EXPECT_EQ(TraceCount("OpenService  false 1060"), 1u) << "the old service started again";
}

// The last argument names each test after its case, such as
// LeavesTheOldInstallationAndStartsIt/Console, instead of by a bare number.
INSTANTIATE_TEST_SUITE_P(
    Steps, UpgradeFailureTest,
    ::testing::Values(UpgradeCase{"FolderAccess", Fault::FolderAccess, u"设置安装目录权限失败!"},
                      UpgradeCase{"DriverFile", Fault::DriverFile, u"拷贝驱动文件失败，权限不足!"},
                      UpgradeCase{"Registration", Fault::Registration, kRetryText},
                      UpgradeCase{"Console", Fault::Console,
                                  u"写入UI文件失败，请检查UI程序是否在运行!"},
                      UpgradeCase{"Service", Fault::Service, u"写入文件失败!"}),
    [](const auto& param) { return std::string(param.param.name); });

// A machine where the service manager refuses the program (no administrator): every
// registration fails at OpenSCManager with 5.
class RegistrationRetryTest : public ProcedureTest {
  protected:
    RegistrationRetryTest() : ProcedureTest(Options()) {}
    // Static because it is called for the base's constructor argument, before any part of this
    // object exists.
    static os::host::MachineOptions Options() {
        os::host::MachineOptions options;
        options.administrator = false;
        return options;
    }
};

TEST_F(RegistrationRetryTest, TwoTriesARoundAndYesStartsAnotherRound) {
    AddPayload();
    // Three rounds: Yes after the first and the second starts another, and No after the third ends
    // the run.
    Answer({os::kIdYes, os::kIdYes, os::kIdNo});
    host_.directory = u"C:\\KytSoft\\Guard_2";
    EXPECT_EQ(RunOnWorker(host_), InstallOutcome::Ended);
    // Three rounds of two tries make 6 refusals. 5 is the Windows error for denied access.
    EXPECT_EQ(TraceCount("OpenSCManager false 5"), 6u);
    ASSERT_EQ(boxes_.shown.size(), 3u);
    for (const testing::ShownBox& box : boxes_.shown) {
        EXPECT_EQ(box.text, kRetryText);
        EXPECT_EQ(box.style, kErrorYesNo);
    }
    // One pause of 1000 ms a round. Only pauses of that length are counted, so others may occur.
    EXPECT_EQ(std::count(sleeper_.slept.begin(), sleeper_.slept.end(), 1000u), 3);
    EXPECT_EQ(host_.ended, 1);
    // The driver was placed before, straight into the real system folder.
    EXPECT_EQ(machine_.Get("drives/C/Windows/System32/drivers/KytGuard64.sys"), "new driver");
    // Neither the redirected 32-bit folder nor the installation folder may hold a copy of the
    // driver.
    EXPECT_FALSE(machine_.Exists("drives/C/Windows/SysWOW64/drivers/KytGuard64.sys"));
    EXPECT_FALSE(machine_.Exists("drives/C/KytSoft/Guard_2/KytGuard64.sys"));
}

TEST_F(ProcedureTest, TheDriverReplacesAnEarlierFileAndNoCopyLiesElsewhere) {
    machine_.Put("drives/C/Windows/System32/drivers/KytGuard64.sys", "older");
    std::u16string placed;
    EXPECT_EQ(PlaceOnWorker("driver64", placed), DriverPlacement::Placed);
    EXPECT_EQ(placed, u"C:\\Windows\\system32\\drivers\\KytGuard64.sys");
    EXPECT_EQ(machine_.Get("drives/C/Windows/System32/drivers/KytGuard64.sys"), "driver64");
    EXPECT_FALSE(machine_.Exists("drives/C/Windows/SysWOW64/drivers/KytGuard64.sys"));
    // Only the presence of the success trace matters here, not how often it is written; the
    // failure test below requires that there is none.
    EXPECT_NE(TraceCount("拷贝驱动文件成功"), 0u);
}

TEST_F(ProcedureTest, ADriverThatCannotBeWrittenIsReported) {
    // A folder where the driver file should be: it cannot replace it.
    machine_.Put("drives/C/Windows/System32/drivers/KytGuard64.sys/x", "");
    std::u16string placed;
    EXPECT_EQ(PlaceOnWorker("driver64", placed), DriverPlacement::NotCopied);
    // The path is filled in only for a driver that was placed, so a caller cannot register a file
    // that is not there.
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(TraceCount("拷贝驱动文件成功"), 0u);
}

class Width32Test : public ProcedureTest {
  protected:
    Width32Test() : ProcedureTest(Options()) {}
    // Static for the same reason as above: it supplies the machine's options before this object is
    // built.
    static os::host::MachineOptions Options() {
        os::host::MachineOptions options;
        options.processorWidth = 32;
        return options;
    }
};

TEST_F(Width32Test, ThirtyTwoBitWindowsGetsKytGuardSys) {
    std::u16string placed;
    EXPECT_EQ(PlaceOnWorker("driver32", placed), DriverPlacement::Placed);
    // The width of the machine's processor decides the file name: KytGuard.sys here,
    // KytGuard64.sys on the default machine of the tests above.
    EXPECT_EQ(placed, u"C:\\Windows\\system32\\drivers\\KytGuard.sys");
    EXPECT_EQ(machine_.Get("drives/C/Windows/System32/drivers/KytGuard.sys"), "driver32");
}

}  // namespace
}  // namespace kyt::installer
