// Real programs of a host machine started through the processes area: snapshots, exit
// codes, the image of a running program, elevation and batch files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os {
namespace {

using host::MachineOptions;
using host::TempMachine;

MachineOptions NonAdministrator(bool elevationAllowed) {
    MachineOptions options;
    options.administrator = false;
    options.elevationAllowed = elevationAllowed;
    return options;
}

// Owns a temporary machine and the programs started on it. A test hands each started program to
// Keep, so that TearDown can end it while the machine's folders still exist.
class ProcessesE2ETest : public ::testing::Test {
  protected:
    explicit ProcessesE2ETest(const MachineOptions& options = NonAdministrator(true))
        : machine_(options) {}

    void TearDown() override {
        for (std::unique_ptr<Process>& process : started_) {
            // The results are ignored because the program may have ended by itself. The wait
            // matters: without it a program could still be using the machine when its folders go.
            process->Terminate(1);
            process->Wait(kInfinite);
        }
    }

    // A copy of the probe program at C:\Apps\<name>.
    std::u16string Install(const std::string& name) {
        std::string folder = machine_.drive('C') + "/Apps";
        std::filesystem::create_directories(folder);
        // The name given to the copy decides what the probe does: a name that begins with "Probe"
        // writes a report, another one sleeps.
        std::filesystem::copy_file(KYT_PROCESS_PROBE, folder + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod((folder + "/" + name).c_str(), 0755);
        // Each char is widened by itself, which is right for ASCII names only.
        return u"C:\\Apps\\" + std::u16string(name.begin(), name.end());
    }

    // Called right after a start, so that an assertion that fails later cannot leave the program
    // running. The reference stays valid when the vector grows, because the vector holds pointers
    // and not the processes themselves.
    Process& Keep(std::unique_ptr<Process> process) {
        started_.push_back(std::move(process));
        return *started_.back();
    }

    std::u16string ImageOf(std::uint32_t pid) {
        std::vector<ProcessEntry> entries;
        SystemProcesses().Snapshot(entries);
        for (const ProcessEntry& e : entries) {
            if (e.processId == pid) {
                return e.exeFile;
            }
        }
        // Stands for an id that the snapshot does not list; Windows allows no "<" in a file name,
        // so it cannot be mistaken for an image.
        return u"<gone>";
    }

    TempMachine machine_;
    std::vector<std::unique_ptr<Process>> started_;
};

TEST_F(ProcessesE2ETest, AStartedProgramIsNamedByItsImageAndEndsWithTheCodeGiven) {
    const std::u16string path = Install("Sleeper.exe");
    std::unique_ptr<Process> started;
    ASSERT_EQ(SystemProcesses().StartInNewConsole(path, started), kErrorSuccess);
    Process& process = Keep(std::move(started));
    EXPECT_EQ(ImageOf(process.Id()), u"Sleeper.exe");

    std::uint32_t code = 0;
    EXPECT_EQ(process.ExitCode(code), kErrorSuccess);
    EXPECT_EQ(code, kStillActive);
    // The sleeper runs for up to a minute, so a wait of 20 milliseconds has to time out.
    EXPECT_EQ(process.Wait(20), kErrorWaitTimeout);
    EXPECT_EQ(Files().RemoveFile(path), kErrorAccessDenied);  // its image is in use

    std::unique_ptr<Process> opened;
    // A second handle to the same process: it is ended through this one, and the end and the code
    // 7 are then seen through the first.
    ASSERT_EQ(SystemProcesses().Open(kProcessAllAccess, process.Id(), opened), kErrorSuccess);
    EXPECT_EQ(opened->Terminate(7), kErrorSuccess);
    EXPECT_EQ(process.Wait(kInfinite), kErrorSuccess);
    // A timeout of 0 only asks whether the process has ended, which the wait before has already
    // made certain.
    EXPECT_EQ(opened->Wait(0), kErrorSuccess);
    EXPECT_EQ(process.ExitCode(code), kErrorSuccess);
    EXPECT_EQ(code, 7u);
    // The same call was refused while the program ran; its end releases the image.
    EXPECT_EQ(Files().RemoveFile(path), kErrorSuccess);
}

// What the probe wrote about itself: "admin=A debug=D wow64=W" and its module path.
std::string ProbeReport(const TempMachine& machine) {
    // The probe appends ".txt" to its full path, so the extension .exe stays in the name.
    return machine.Get("drives/C/Apps/Probe.exe.txt");
}

TEST_F(ProcessesE2ETest, APlainStartRunsWithoutAdministratorRights) {
    std::unique_ptr<Process> started;
    ASSERT_EQ(SystemProcesses().StartInNewConsole(Install("Probe.exe"), started), kErrorSuccess);
    // The probe writes its report before it exits, so the file is complete once this wait returns.
    ASSERT_EQ(Keep(std::move(started)).Wait(kInfinite), kErrorSuccess);
    // 1300 is the Windows error for a privilege that was not assigned; 0 in its place would mean
    // that it was enabled.
    EXPECT_EQ(ProbeReport(machine_), "admin=0 debug=1300 wow64=1\nC:\\Apps\\Probe.exe");
}

TEST_F(ProcessesE2ETest, AnElevatedStartIsAnAdministratorWithTheDebugPrivilege) {
    std::unique_ptr<Process> started;
    ASSERT_EQ(SystemProcesses().StartElevated(Install("Probe.exe"), started), kErrorSuccess);
    ASSERT_NE(started, nullptr);
    Process& process = Keep(std::move(started));
    ASSERT_EQ(process.Wait(kInfinite), kErrorSuccess);
    // Starts at 1 so that the 0 expected below has to come from the call.
    std::uint32_t code = 1;
    EXPECT_EQ(process.ExitCode(code), kErrorSuccess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ProbeReport(machine_), "admin=1 debug=0 wow64=1\nC:\\Apps\\Probe.exe");
    EXPECT_FALSE(SystemProcesses().IsAdministrator());  // the caller stays as it was
}

class RefusingMachineTest : public ProcessesE2ETest {
  protected:
    RefusingMachineTest() : ProcessesE2ETest(NonAdministrator(false)) {}
};

TEST_F(RefusingMachineTest, ARefusedElevationStartsNothing) {
    std::unique_ptr<Process> started;
    // 1223 is the Windows error for an operation cancelled by the user.
    EXPECT_EQ(SystemProcesses().StartElevated(Install("Probe.exe"), started), 1223u);
    EXPECT_EQ(started, nullptr);
    // The probe leaves a report whenever it runs to its end, so a missing one shows that nothing
    // was started.
    EXPECT_FALSE(machine_.Exists("drives/C/Apps/Probe.exe.txt"));
}

// A machine that refuses elevation, but whose caller is an administrator already.
class ElevatedRefusingMachineTest : public ProcessesE2ETest {
  protected:
    // Static because it runs to build the argument of the base constructor, before there is an
    // object to call it on.
    static MachineOptions Options() {
        MachineOptions options = NonAdministrator(false);
        options.administrator = true;
        return options;
    }
    ElevatedRefusingMachineTest() : ProcessesE2ETest(Options()) {}
};

TEST_F(ElevatedRefusingMachineTest, AnElevatedCallerIsNotAsked) {
    std::unique_ptr<Process> started;
    // Succeeds under the same refusal that stopped the test before: the setting does not count for
    // a caller who is an administrator.
    ASSERT_EQ(SystemProcesses().StartElevated(Install("Probe.exe"), started), kErrorSuccess);
    ASSERT_EQ(Keep(std::move(started)).Wait(kInfinite), kErrorSuccess);
    EXPECT_EQ(ProbeReport(machine_), "admin=1 debug=0 wow64=1\nC:\\Apps\\Probe.exe");
}

TEST_F(ProcessesE2ETest, ABatchFileRunsInTheCommandInterpreter) {
    // Both read-only: del leaves one alone, del /f removes the other.
    for (const char* name : {"victim.txt", "kept.txt"}) {
        machine_.Put(std::string("drives/C/Apps/") + name, "x");
        ::chmod((machine_.drive('C') + "/Apps/" + name).c_str(), 0444);
    }
    // "%0" is the batch file's own path, so the last command deletes the file being run. The paths
    // differ in case from the files on disk to show that the interpreter ignores case too.
    machine_.Put("drives/C/Apps/Job.BAT",
                 "@echo off\r\ndel /q \"C:\\Apps\\kept.txt\"\r\n"
                 "if exist \"C:\\Apps\\victim.txt\" del /f /q \"C:\\apps\\VICTIM.txt\"\r\n"
                 "del /f /q %0");
    std::unique_ptr<Process> started;
    ASSERT_EQ(SystemProcesses().StartInNewConsole(u"C:\\Apps\\job.bat", started), kErrorSuccess);
    Process& process = Keep(std::move(started));
    std::u16string image = ImageOf(process.Id());
    // The job is short and may be over before the snapshot is taken, so a missing entry is
    // accepted as well.
    EXPECT_TRUE(image == u"cmd.exe" || image == u"<gone>");
    ASSERT_EQ(process.Wait(kInfinite), kErrorSuccess);
    std::uint32_t code = 1;
    EXPECT_EQ(process.ExitCode(code), kErrorSuccess);
    // The first del could not remove its read-only file, yet the job still ends with 0.
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(machine_.Exists("drives/C/Apps/victim.txt"));
    EXPECT_TRUE(machine_.Exists("drives/C/Apps/kept.txt"));
    EXPECT_FALSE(machine_.Exists("drives/C/Apps/Job.BAT"));
}

}  // namespace
}  // namespace kyt::os
