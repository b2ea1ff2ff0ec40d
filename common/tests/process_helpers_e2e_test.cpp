// The process helpers with real programs on a real host machine: ending a program by
// its image name, the uninstaller's self-removal batch, elevation, and registry values
// written by another process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "common/process_helpers.h"
#include "common/text.h"
#include "platform/host/debug/debug_channel.h"
#include "platform/registry.h"
#include "platform/tests/temp_machine.h"

namespace kyt {
namespace {

using os::host::MachineOptions;
using os::host::TempMachine;

// Runs the process helpers against real child processes on a temporary host machine. A test
// installs a copy of the helper program under a file name that selects its behaviour, starts it,
// waits for its exit code and then looks at what it left: files, registry values or debug traces.
// Started processes stay in the fixture until TearDown ends them, followed by leftover command
// interpreters. The derived fixtures differ only in the rights given to the machine, which must be
// settled before it is constructed.
MachineOptions Machine(bool administrator, bool elevationAllowed) {
    MachineOptions options;
    options.administrator = administrator;
    options.elevationAllowed = elevationAllowed;
    return options;
}

class ProcessHelpersE2ETest : public ::testing::Test {
  protected:
    // The default argument serves tests that use this fixture directly; derived fixtures pass
    // their own options, since machine_ takes them only at construction.
    explicit ProcessHelpersE2ETest(const MachineOptions& options = Machine(true, true))
        : machine_(options) {}

    void TearDown() override {
        // Most tests have already waited for their program, so the results are ignored here. The
        // wait after Terminate keeps a dying process from still using the machine when its members
        // are destroyed.
        for (std::unique_ptr<os::Process>& process : started_) {
            process->Terminate(1);
            process->Wait(os::kInfinite);
        }
        EndInterpreters();
    }

    // A copy of the helper program at `folder` (a host folder below drive C) + name.
    std::u16string Install(const std::string& folder, const std::string& name) {
        std::string hostFolder = machine_.drive('C') + "/" + folder;
        std::filesystem::create_directories(hostFolder);
        std::filesystem::copy_file(KYT_PROCESS_HELPER, hostFolder + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod((hostFolder + "/" + name).c_str(), 0755);
        // The same file as the machine's programs see it: folder "KytSoft/Kyt软件 1" and name
        // "Uninstall.exe" give "C:\KytSoft\Kyt软件 1\Uninstall.exe". The loop below turns the
        // slashes inside the folder into backslashes.
        std::u16string path = u"C:\\" + Utf8ToWide(folder) + u"\\" + Utf8ToWide(name);
        for (char16_t& c : path) {
            c = c == u'/' ? u'\\' : c;
        }
        return path;
    }

    // The fixture keeps ownership. The returned reference stays valid when more programs are
    // started, because the vector moves only the pointers, not the processes.
    os::Process& Start(const std::u16string& path) {
        std::unique_ptr<os::Process> process;
        EXPECT_EQ(os::SystemProcesses().StartInNewConsole(path, process), os::kErrorSuccess);
        started_.push_back(std::move(process));
        return *started_.back();
    }

    // Waits first, since a running process has no final code. The preset kStillActive keeps a code
    // that was never written from passing as 0.
    static std::uint32_t ExitCodeOf(os::Process& process) {
        EXPECT_EQ(process.Wait(os::kInfinite), os::kErrorSuccess);
        std::uint32_t code = os::kStillActive;
        EXPECT_EQ(process.ExitCode(code), os::kErrorSuccess);
        return code;
    }

    // Reads the whole debug channel again on each call and keeps the wide records in their order,
    // so back() is the latest one.
    std::vector<std::string> WideTraces() {
        std::vector<std::string> texts;
        for (const auto& record : os::host::ReadDebugChannel(machine_.root() + "/debug.log")) {
            if (record.wide) {
                texts.push_back(record.text);
            }
        }
        return texts;
    }

    // A batch left spinning by a failed test: the interpreters of this machine only.
    void EndInterpreters() {
        std::vector<os::ProcessEntry> entries;
        os::SystemProcesses().Snapshot(entries);
        for (const os::ProcessEntry& e : entries) {
            std::unique_ptr<os::Process> process;
            // A process that cannot be opened is passed over, since it may have ended after the
            // snapshot was taken.
            if (e.exeFile == u"cmd.exe" &&
                os::SystemProcesses().Open(os::kProcessAllAccess, e.processId, process) ==
                    os::kErrorSuccess) {
                process->Terminate(1);
            }
        }
    }

    TempMachine machine_;
    // Declared after machine_, so the process objects are destroyed before the machine they ran
    // on.
    std::vector<std::unique_ptr<os::Process>> started_;
};

// Lookups match by prefix, so a fixed name could hit another test's program. The number stays
// below 1000000000: a seed of 4000000007 gives "KytE2E7".
std::string UniqueName() {
    std::random_device seed;
    return "KytE2E" + std::to_string(seed() % 1000000000u);
}

// The whole image name counts, in any letter case: a program whose name only begins with
// it runs on.
TEST_F(ProcessHelpersE2ETest, KillEndsTheProgramOfTheWholeImageNameOnly) {
    const std::string name = UniqueName() + "Console.exe";
    os::Process& longer = Start(Install("KytSoft", name + ".old"));
    std::string lower = name;
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    KillProcessByName(Utf8ToWide(lower));
    EXPECT_EQ(WideTraces(), std::vector<std::string>{"GetPidByName false"});
    EXPECT_EQ(longer.Wait(300), os::kErrorWaitTimeout) << "the longer name was ended";

    os::Process& console = Start(Install("KytSoft", name));
    KillProcessByName(Utf8ToWide(lower));
    EXPECT_EQ(ExitCodeOf(console), 0u);
    EXPECT_EQ(WideTraces().back(), "pid = " + std::to_string(console.Id()));
    EXPECT_EQ(longer.Wait(0), os::kErrorWaitTimeout);
}

class NonAdministratorTest : public ProcessHelpersE2ETest {
  protected:
    NonAdministratorTest() : ProcessHelpersE2ETest(Machine(false, true)) {}
};

TEST_F(NonAdministratorTest, KillWorksWithoutTheDebugPrivilege) {
    EXPECT_FALSE(EnableDebugPrivilege());
    const std::string name = UniqueName();
    os::Process& console = Start(Install("KytSoft", name + ".exe"));
    KillProcessByName(Utf8ToWide(name + ".exe"));
    EXPECT_EQ(ExitCodeOf(console), 0u);
}

TEST_F(NonAdministratorTest, EnsureAdministratorRunsTheProgramAgainElevated) {
    os::Process& first = Start(Install("KytSoft", "Elevate.exe"));
    // The file is read as soon as the first instance has ended, so that instance must have waited
    // for the elevated one to finish writing.
    EXPECT_EQ(ExitCodeOf(first), 0u);
    // Only the elevated instance got past EnsureAdministrator, and it had the privilege.
    EXPECT_EQ(machine_.Get("drives/C/KytSoft/Elevate.exe.txt"), "admin=1 debug=1");
}

class RefusedElevationTest : public ProcessHelpersE2ETest {
  protected:
    RefusedElevationTest() : ProcessHelpersE2ETest(Machine(false, false)) {}
};

TEST_F(RefusedElevationTest, EnsureAdministratorEndsTheProgramWhenElevationIsRefused) {
    os::Process& first = Start(Install("KytSoft", "Elevate.exe"));
    // The exit code is 0 here as well, so only the absent text file shows that the program never
    // got past EnsureAdministrator.
    EXPECT_EQ(ExitCodeOf(first), 0u);
    EXPECT_FALSE(machine_.Exists("drives/C/KytSoft/Elevate.exe.txt"));
}

TEST_F(ProcessHelpersE2ETest, EnsureAdministratorInAnAdministratorReturnsAtOnce) {
    os::Process& first = Start(Install("KytSoft", "Elevate.exe"));
    // Here the 0 is Elevate's own result, returned only after the text file was written; a failed
    // write would give 2.
    EXPECT_EQ(ExitCodeOf(first), 0u);
    EXPECT_EQ(machine_.Get("drives/C/KytSoft/Elevate.exe.txt"), "admin=1 debug=1");
}

// The uninstaller's batch deletes its program file once its process has ended, then
// itself; the rest of the installation directory stays.
TEST_F(ProcessHelpersE2ETest, TheSelfRemovalBatchOutlivesTheUninstaller) {
    // The space tests the quoting in the batch, and the Chinese characters test the path's
    // conversion to the ANSI code page in which the batch is written.
    const std::string folder = "drives/C/KytSoft/Kyt软件 1";
    const std::u16string program = Install("KytSoft/Kyt软件 1", "Uninstall.exe");
    machine_.Put(folder + "/KytGuard.db", "stays");
    os::Process& uninstaller = Start(program);
    EXPECT_EQ(ExitCodeOf(uninstaller), 0u);  // its file was still there half a second in

    // The batch works on after its starter has ended, so the test polls every 20 ms for up to 30
    // seconds. It waits for both files because the batch deletes itself last. On a timeout the
    // checks below fail, and TearDown ends the interpreter.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((machine_.Exists(folder + "/Uninstall.exe") ||
            machine_.Exists(folder + "/Uninstall.BAT")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(machine_.Exists(folder + "/Uninstall.exe"));
    EXPECT_FALSE(machine_.Exists(folder + "/Uninstall.BAT"));
    EXPECT_EQ(machine_.Get(folder + "/KytGuard.db"), "stays");
}

TEST_F(ProcessHelpersE2ETest, RegistryValuesOutliveTheProgramThatWroteThem) {
    os::Process& writer = Start(Install("KytSoft", "RegWrite.exe"));
    // The writer has ended before the first read, so the values must come from the machine's
    // registry and not from a live process. A nonzero code means that a write failed.
    ASSERT_EQ(ExitCodeOf(writer), 0u);

    os::Registry& reg = os::SystemRegistry();
    os::ScopedRegKey entry;
    const std::u16string path =
        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KytGuard";
    ASSERT_EQ(
        reg.OpenKey(os::kHkeyLocalMachine, path, os::kKeyRead | os::kKeyWow64_64Key, entry.out()),
        os::kErrorSuccess);
    char16_t name[64] = {};
    // Sizes are in bytes: 128 - 2 = 126 leaves the last character of the zeroed buffer untouched,
    // so the text is terminated whatever was stored.
    std::uint32_t size = sizeof name - 2;
    ASSERT_EQ(reg.QueryValue(entry.get(), u"DisplayName", nullptr, name, &size), os::kErrorSuccess);
    EXPECT_EQ(std::u16string(name), u"Kyt·vidoz[免费版]");
    os::RegKey redirected = os::kNoKey;
    EXPECT_EQ(reg.OpenKey(os::kHkeyLocalMachine, path, os::kKeyRead, redirected),
              os::kErrorFileNotFound);  // not in the 32-bit view

    os::ScopedRegKey instance;
    ASSERT_EQ(reg.OpenKey(os::kHkeyLocalMachine,
                          u"SYSTEM\\CurrentControlSet\\Services\\KytGuard\\Instances\\"
                          u"KytGuard Instance",
                          os::kKeyRead, instance.out()),
              os::kErrorSuccess);
    // The writer stored this text through the ANSI call as 7 bytes; reading it through the wide
    // call checks that the registry converts between the two.
    char16_t altitude[16] = {};
    size = sizeof altitude - 2;
    std::uint32_t type = 0;
    ASSERT_EQ(reg.QueryValue(instance.get(), u"Altitude", &type, altitude, &size),
              os::kErrorSuccess);
    EXPECT_EQ(type, os::kRegSz);
    EXPECT_EQ(std::u16string(altitude), u"370020");
    // Starts at 7 because the expected value is 0, which an untouched variable must not imitate.
    std::uint32_t flags = 7;
    // The query also writes its size argument, so the value left by the previous call must be
    // replaced.
    size = 4;
    ASSERT_EQ(reg.QueryValue(instance.get(), u"Flags", &type, &flags, &size), os::kErrorSuccess);
    EXPECT_EQ(type, os::kRegDword);
    EXPECT_EQ(flags, 0u);
}

}  // namespace
}  // namespace kyt
