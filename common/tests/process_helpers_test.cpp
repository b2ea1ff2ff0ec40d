// The process, privilege and elevation helpers over a scripted processes area.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/process_helpers.h"
#include "common/tests/fakes.h"
#include "common/text.h"

namespace kyt {
namespace {

// Records every call; answers as its fields say.
class ScriptedProcesses final : public os::Processes {
  public:
    // These fields are the answers. Untouched, they describe a WOW64 process that is not an
    // administrator and lacks the debug privilege, on a system where the other calls succeed; a
    // test changes only what it is about.
    std::vector<os::ProcessEntry> snapshot;
    os::WinError snapshotError = os::kErrorSuccess;
    os::WinError openError = os::kErrorSuccess;
    os::WinError startError = os::kErrorSuccess;
    // On Windows, adjusting a privilege the token does not hold reports this code although the
    // call itself succeeds, so it is the usual answer for an ordinary user.
    os::WinError privilegeError = os::kErrorNotAllAssigned;
    os::WinError wow64Error = os::kErrorSuccess;
    bool wow64 = true;
    bool administrator = false;
    os::WinError loadError = os::kErrorSuccess;
    // The procedures HasProcedure will find. Removing one imitates a system that offers only half
    // of the pair.
    std::vector<std::string> procedures{"Wow64DisableWow64FsRedirection",
                                        "Wow64RevertWow64FsRedirection"};
    os::WinError disableError = os::kErrorSuccess;
    os::WinError revertError = os::kErrorSuccess;

    // One list for the area and the processes it hands out, so a test can check the order across
    // both. ModulePath, IsWow64Process, HasProcedure, Id and ExitCode add no entry, so they don't
    // appear in the expected lists.
    std::vector<std::string> calls;
    std::vector<std::uint32_t> terminated;  // exit codes
    void* handedBack = nullptr;             // what Revert was given

    // Writes into its owner's lists, so it must not outlive the ScriptedProcesses that made it.
    class Opened final : public os::Process {
      public:
        Opened(ScriptedProcesses& owner, std::uint32_t id) : owner_(owner), id_(id) {}
        std::uint32_t Id() const override { return id_; }
        os::WinError Terminate(std::uint32_t code) override {
            owner_.calls.push_back("terminate " + std::to_string(id_));
            owner_.terminated.push_back(code);
            return os::kErrorSuccess;
        }
        // Returns at once and does not record the timeout; the tests only see that a wait took
        // place.
        os::WinError Wait(std::uint32_t) override {
            owner_.calls.push_back("wait");
            return os::kErrorSuccess;
        }
        os::WinError ExitCode(std::uint32_t& code) override {
            code = 0;
            return os::kErrorSuccess;
        }

      private:
        ScriptedProcesses& owner_;
        std::uint32_t id_;
    };

    os::WinError Snapshot(std::vector<os::ProcessEntry>& entries) override {
        calls.push_back("snapshot");
        // The entries are handed out even when an error is returned, so NoSnapshotNoProcess can
        // tell whether the caller checks the error.
        entries = snapshot;
        return snapshotError;
    }
    os::WinError Open(std::uint32_t access, std::uint32_t id,
                      std::unique_ptr<os::Process>& process) override {
        // The access mask is written in decimal: full access, 0x1FFFFF, appears as "open 2097151
        // 1234".
        calls.push_back("open " + std::to_string(access) + " " + std::to_string(id));
        // As with the start methods below, the process is filled in only on success; on failure
        // the caller's pointer stays as it was.
        if (openError == os::kErrorSuccess) {
            process = std::make_unique<Opened>(*this, id);
        }
        return openError;
    }
    os::WinError StartInNewConsole(const std::u16string& program,
                                   std::unique_ptr<os::Process>& process) override {
        calls.push_back("start " + WideToUtf8(program));
        if (startError == os::kErrorSuccess) {
            // The three start methods use the ids 42, 43 and 44, so a later terminate entry shows
            // which of them made the process.
            process = std::make_unique<Opened>(*this, 42);
        }
        return startError;
    }
    os::WinError StartElevated(const std::u16string& program,
                               std::unique_ptr<os::Process>& process) override {
        calls.push_back("runas " + WideToUtf8(program));
        if (startError == os::kErrorSuccess) {
            process = std::make_unique<Opened>(*this, 43);
        }
        return startError;
    }
    os::WinError StartHidden(const std::u16string& program,
                             std::unique_ptr<os::Process>& process) override {
        // The same word as in Open, but followed by a program path instead of an access mask and
        // an id.
        calls.push_back("open " + WideToUtf8(program));
        if (startError == os::kErrorSuccess) {
            process = std::make_unique<Opened>(*this, 44);
        }
        return startError;
    }
    bool IsAdministrator() override {
        calls.push_back("admin?");
        return administrator;
    }
    os::WinError EnablePrivilege(const std::u16string& name) override {
        calls.push_back("privilege " + WideToUtf8(name));
        return privilegeError;
    }
    os::WinError ModulePath(std::u16string& path) override {
        path = u"C:\\KytSoft\\Uninstall.exe";
        return os::kErrorSuccess;
    }
    os::WinError IsWow64Process(bool& value) override {
        // The value is set even when an error is returned, so a caller that trusts it without
        // checking the error is caught.
        value = wow64;
        return wow64Error;
    }
    os::WinError LoadSystemModule(const std::u16string& name, os::ModuleHandle& module) override {
        calls.push_back("load " + WideToUtf8(name));
        // The address of a member serves as a handle that no other module can share; a failed load
        // gives null.
        module = loadError == os::kErrorSuccess ? &module_ : nullptr;
        return loadError;
    }
    void FreeSystemModule(os::ModuleHandle module) override {
        // Freeing any other handle, null included, leaves a different entry and so breaks the
        // expected list.
        calls.push_back(module == &module_ ? "free" : "free other");
    }
    bool HasProcedure(os::ModuleHandle module, const char* name) override {
        for (const std::string& p : procedures) {
            // The module must match too, so a lookup with a null handle finds nothing even when
            // the name is listed.
            if (module == &module_ && p == name) {
                return true;
            }
        }
        return false;
    }
    os::WinError DisableFsRedirection(void*& saved) override {
        calls.push_back("disable");
        // Any recognisable pointer that is not null will do; Revert must hand this one back.
        saved = &module_;
        return disableError;
    }
    os::WinError RevertFsRedirection(void* saved) override {
        calls.push_back("revert");
        handedBack = saved;
        return revertError;
    }

  private:
    char module_ = 0;
};

class ProcessHelpersTest : public ::testing::Test {
  protected:
    ScriptedProcesses system_;
    // Declared after system_, so it is built from a finished fake and destroyed before it.
    os::ScopedArea<os::Processes> area_{system_};
    testing::FakeSeam seam_;

    // Converts the wide debug output to UTF-8, so that it can be compared with the same string
    // lists as the calls.
    std::vector<std::string> Traces() const {
        std::vector<std::string> texts;
        for (const std::u16string& text : seam_.debugger.wide) {
            texts.push_back(WideToUtf8(text));
        }
        return texts;
    }
};

using Calls = std::vector<std::string>;

TEST_F(ProcessHelpersTest, RedirectionIsSwitchedOffOnceAndBackOnlyWhenOff) {
    Wow64FsRedirection redirection;
    EXPECT_TRUE(redirection.Revert());  // nothing switched off: nothing called
    ASSERT_TRUE(redirection.Init());
    EXPECT_TRUE(redirection.Disable());
    // A second real call would overwrite the value saved by the first, so the switch has to
    // remember that redirection is already off.
    EXPECT_TRUE(redirection.Disable());
    EXPECT_TRUE(redirection.Revert());
    EXPECT_TRUE(redirection.Revert());
    redirection.Free();
    redirection.Free();
    // Each system call appears once although Disable, Revert and Free were repeated: the repeats
    // succeed without reaching the system.
    EXPECT_EQ(system_.calls, (Calls{"load Kernel32.dll", "disable", "revert", "free"}));
    EXPECT_NE(system_.handedBack, nullptr);  // the value the disable call gave
}

TEST_F(ProcessHelpersTest, RedirectionFailuresLeaveTheSwitchAsItWas) {
    Wow64FsRedirection redirection;
    system_.procedures = {"Wow64DisableWow64FsRedirection"};
    // Init fails but keeps the function it did find, which is why Disable can still work below.
    EXPECT_FALSE(redirection.Init());  // one of the two is missing
    system_.disableError = os::kErrorInvalidFunction;
    EXPECT_FALSE(redirection.Disable());
    system_.disableError = os::kErrorSuccess;
    EXPECT_TRUE(redirection.Disable());
    EXPECT_FALSE(redirection.Revert());  // no revert function: still off
    // The failed disable did not count as switched off, so the next one called the system again.
    // Revert reached nothing, having no function to call.
    EXPECT_EQ(system_.calls, (Calls{"load Kernel32.dll", "disable", "disable"}));
}

TEST_F(ProcessHelpersTest, RedirectionWithoutItsModule) {
    Wow64FsRedirection redirection;
    system_.loadError = os::kErrorModNotFound;
    EXPECT_FALSE(redirection.Init());
    EXPECT_FALSE(redirection.Disable());
    redirection.Free();
    // Without a module there is nothing to free, so neither "disable" nor "free" follows the load.
    EXPECT_EQ(system_.calls, (Calls{"load Kernel32.dll"}));
}

TEST_F(ProcessHelpersTest, Wow64IsWhatTheSystemReportsAndFalseWithoutTheFunction) {
    EXPECT_TRUE(IsWow64());
    system_.wow64 = false;
    EXPECT_FALSE(IsWow64());
    // Set back to true, so that the false below can only come from the error.
    system_.wow64 = true;
    system_.wow64Error = os::kErrorProcNotFound;
    EXPECT_FALSE(IsWow64());
}

struct LookupCase {
    const char16_t* wanted;
    bool found;
    // The expected output value, not only the id: when nothing is found it is 7, the value set
    // before the call.
    std::uint32_t pid;
};

class PidLookupTest : public ProcessHelpersTest,
                      public ::testing::WithParamInterface<LookupCase> {};

TEST_P(PidLookupTest, TheWholeImageNameIgnoringCase) {
    system_.snapshot = {{0, 0, u"[System Process]"},
                        {300, 4, u"KytGuard.exe.old"},
                        {200, 4, u"kytguard.exe"},
                        {100, 4, u"Kyt软件.exe"}};
    std::uint32_t pid = 7;
    EXPECT_EQ(GetPidByName(GetParam().wanted, pid), GetParam().found);
    EXPECT_EQ(pid, GetParam().pid);
}

INSTANTIATE_TEST_SUITE_P(Names, PidLookupTest,
                         ::testing::Values(LookupCase{u"KytGuard.exe", true, 200},
                                           LookupCase{u"KYTGUARD.EXE", true, 200},
                                           LookupCase{u"KytGuard.exe.OLD", true, 300},
                                           LookupCase{u"kyt软件.exe", true, 100},
                                           LookupCase{u"kyt软件", false, 7},
                                           LookupCase{u"KytGuard", false, 7},
                                           LookupCase{u"KytGuard.exe.older", false, 7},
                                           LookupCase{u"Uninstall.exe", false, 7}));

TEST_F(ProcessHelpersTest, NoSnapshotNoProcess) {
    // The list does hold the wanted program, so the false result must come from the snapshot's
    // error.
    system_.snapshot = {{300, 4, u"KytGuard.exe"}};
    system_.snapshotError = os::kErrorNotEnoughMemory;
    std::uint32_t pid = 7;
    EXPECT_FALSE(GetPidByName(u"KytGuard.exe", pid));
    EXPECT_EQ(pid, 7u);
}

TEST_F(ProcessHelpersTest, KillOfAProgramThatIsNotRunningOnlyTraces) {
    KillProcessByName(u"KytGuard.exe");
    EXPECT_EQ(Traces(), (Calls{"GetPidByName false"}));
    // Without an id the kill stops early: no privilege is asked for and nothing is opened.
    EXPECT_EQ(system_.calls, (Calls{"snapshot"}));
}

TEST_F(ProcessHelpersTest, KillTriesToOpenEvenWithoutTheDebugPrivilege) {
    system_.snapshot = {{1234, 4, u"KytGuard.exe"}};
    system_.openError = os::kErrorAccessDenied;
    KillProcessByName(u"KytGuard.exe");
    // The trace ends with the error code, 5 for access denied. The privilege request failed as
    // well but left no trace, and the open was still tried.
    EXPECT_EQ(Traces(), (Calls{"pid = 1234", "OpenProcess false 5"}));
    EXPECT_EQ(system_.calls,
              (Calls{"snapshot", "privilege SeDebugPrivilege", "open 2097151 1234"}));
}

TEST_F(ProcessHelpersTest, KillTerminatesWithExitCodeZero) {
    system_.snapshot = {{1234, 4, u"KytGuard.exe"}};
    KillProcessByName(u"KytGuard.exe");
    EXPECT_EQ(Traces(), (Calls{"pid = 1234"}));
    // The exit code is kept apart from the calls list, whose entry names only the process id.
    EXPECT_EQ(system_.terminated, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(system_.calls.back(), "terminate 1234");
}

TEST_F(ProcessHelpersTest, DebugPrivilegeOnlyWhenTheTokenHoldsIt) {
    // The fake's default answer is "not all assigned", which must count as a failure.
    EXPECT_FALSE(EnableDebugPrivilege());
    system_.privilegeError = os::kErrorSuccess;
    EXPECT_TRUE(EnableDebugPrivilege());
}

TEST_F(ProcessHelpersTest, LaunchReportsAFailedStart) {
    EXPECT_TRUE(LaunchProgram(u"C:\\KytSoft\\Uninstall.bat"));
    EXPECT_TRUE(Traces().empty());
    system_.startError = os::kErrorFileNotFound;
    EXPECT_FALSE(LaunchProgram(u"C:\\KytSoft\\Uninstall.bat"));
    // Only the failed start is traced, with its error code 2 at the end; the first launch left the
    // list empty.
    EXPECT_EQ(Traces(), (Calls{"执行失败 2"}));
    // There is no "wait" in the list: the caller goes on at once, which the self-removal batch
    // needs, since it can finish only after its starter has ended.
    EXPECT_EQ(system_.calls,
              (Calls{"start C:\\KytSoft\\Uninstall.bat", "start C:\\KytSoft\\Uninstall.bat"}));
}

TEST_F(ProcessHelpersTest, RunAsWaitsForTheElevatedProgramOnlyWhenItStarted) {
    RunAsAdministrator(u"C:\\KytSoft\\Uninstall.exe");
    system_.startError = 1223;
    RunAsAdministrator(u"C:\\KytSoft\\Uninstall.exe");
    // The single "wait" belongs to the first run. After a failed start there is no process to wait
    // for, and the call simply returns.
    EXPECT_EQ(system_.calls, (Calls{"runas C:\\KytSoft\\Uninstall.exe", "wait",
                                    "runas C:\\KytSoft\\Uninstall.exe"}));
}

TEST_F(ProcessHelpersTest, EnsureAdministratorInAnElevatedProcessStartsNothing) {
    system_.administrator = true;
    EnsureAdministrator();
    // Only this branch is tested in process. Without administrator rights the helper ends its
    // caller, which here would be the test program itself, so the end-to-end tests run that case
    // in a separate program.
    EXPECT_EQ(system_.calls, (Calls{"admin?"}));
}

}  // namespace
}  // namespace kyt
