// Processes and snapshots through the seam and the process helpers: a started program
// found by its whole image name (any letter case), terminated with exit
// code 0, gone from the next snapshot; a batch file run by the command interpreter; the
// administrator test.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/file.h"
#include "common/process_helpers.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "service/process_accounts.h"
#include "tests/wine/smoke/check.h"

namespace {

namespace os = kyt::os;

void FindAndKill() {
    std::unique_ptr<os::Process> idle;
    KYT_CHECK_EQ(os::SystemProcesses().StartInNewConsole(
                     kyt::GetModuleFolder() + u"kyt_wine_idle.exe", idle),
                 os::kErrorSuccess);
    if (idle == nullptr) {
        return;
    }
    std::uint32_t pid = 0;
    KYT_CHECK(kyt::GetPidByName(u"kyt_wine_idle.exe", pid));
    KYT_CHECK_EQ(pid, idle->Id());
    pid = 0;
    KYT_CHECK(kyt::GetPidByName(u"KYT_WINE_IDLE.EXE", pid));
    KYT_CHECK_EQ(pid, idle->Id());
    pid = 0;
    KYT_CHECK(!kyt::GetPidByName(u"kyt_wine_id", pid));  // only the whole name
    KYT_CHECK_EQ(pid, 0u);
    std::uint32_t code = 0;
    KYT_CHECK_EQ(idle->ExitCode(code), os::kErrorSuccess);
    KYT_CHECK_EQ(code, os::kStillActive);
    KYT_CHECK_EQ(idle->Wait(0), os::kErrorWaitTimeout);
    kyt::KillProcessByName(u"kyt_wine_idle.exe");
    KYT_CHECK_EQ(idle->Wait(10000), os::kErrorSuccess);
    KYT_CHECK_EQ(idle->ExitCode(code), os::kErrorSuccess);
    KYT_CHECK_EQ(code, 0u);
    pid = 12345;
    KYT_CHECK(!kyt::GetPidByName(u"kyt_wine_idle.exe", pid));
    KYT_CHECK_EQ(pid, 12345u);  // left alone when nothing matches
}

void RunBatch() {
    const std::u16string folder = kyt::GetModuleFolder();
    const std::u16string batch = folder + u"kyt_wine_probe.bat";
    const std::u16string made = folder + u"kyt_wine_batch.txt";
    kyt::os::Files().RemoveFile(made);
    const std::string script = "@echo off\r\necho done> \"" + kyt::WideToAnsi(made) + "\"\r\n";
    KYT_CHECK(
        kyt::WriteFileData(batch, script.data(), static_cast<std::uint32_t>(script.size()), false));
    KYT_CHECK(kyt::LaunchProgram(batch));
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        found = kyt::FileExists(made);
    }
    KYT_CHECK(found);
    KYT_CHECK(!kyt::LaunchProgram(folder + u"kyt_wine_no_such_program.exe"));
}

// The account of a process, as the service's log lines name it: Wine runs everything as
// the user of the session.
void Accounts() {
    std::uint32_t self = 0;
    KYT_CHECK(kyt::GetPidByName(u"kyt_wine_processes.exe", self));
    std::string account;
    KYT_CHECK(kyt::AccountOfProcess(self, account));
    const char* user = std::getenv("USERNAME");
    KYT_CHECK_EQ(account, std::string(user != nullptr ? user : "<no USERNAME>"));
    KYT_CHECK(!kyt::AccountOfProcess(0xFFFFFFF0u, account));
}

// The "runas" start waits for the program it started: its file is there on return.
void RunElevated() {
    const std::u16string folder = kyt::GetModuleFolder();
    const std::u16string quick = folder + u"kyt_wine_quick.exe";
    std::uint32_t size = kyt::GetFileLength(folder + u"kyt_wine_idle.exe");
    std::vector<char> image(size);
    KYT_CHECK(kyt::ReadFileData(folder + u"kyt_wine_idle.exe", 0, image.data(), size));
    KYT_CHECK(kyt::WriteFileData(quick, image.data(), size, false));
    kyt::os::Files().RemoveFile(folder + u"quick.ran");
    kyt::RunAsAdministrator(quick);
    KYT_CHECK(kyt::FileExists(folder + u"quick.ran"));
}

}  // namespace

int main() {
    FindAndKill();
    RunBatch();
    Accounts();
    RunElevated();
    // Wine's user is an administrator: this returns instead of starting us elevated.
    kyt::EnsureAdministrator();
    KYT_CHECK(os::SystemProcesses().IsAdministrator());
    std::printf("SeDebugPrivilege enabled: %d\n", kyt::EnableDebugPrivilege() ? 1 : 0);
    return kyt::wine::Finish("kyt_wine_processes");
}
