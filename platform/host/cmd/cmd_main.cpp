// The host machine's stand-in for cmd.exe: "cmd /c BATCH" runs a batch file with the
// machine's rules (drives, Wow64 redirection, a running program's image cannot be
// deleted). Its console text goes to standard output as UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/host/batch/batch_runner.h"
#include "platform/host/batch/windows_path.h"
#include "platform/host/files/file_delete.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/windows_path_of.h"
#include "platform/utf8.h"

namespace {

using kyt::os::host::CurrentMachine;

bool IsSwitchC(const char* arg) {
    return std::strcmp(arg, "/c") == 0 || std::strcmp(arg, "/C") == 0;
}

// del leaves a read-only file alone; del /f clears its read-only attribute first.
std::uint32_t Remove(const std::string& hostPath, bool force) {
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        if (!force) {
            return kyt::os::kErrorAccessDenied;
        }
        ::chmod(hostPath.c_str(), st.st_mode | S_IWUSR);
    }
    return kyt::os::host::DeleteHostFile(hostPath);
}

kyt::host::BatchHost MachineHost() {
    kyt::host::BatchHost host;
    host.resolve = [](const std::u16string& path) -> std::optional<std::string> {
        std::string hostPath;
        if (CurrentMachine()->MapPath(path, hostPath) != kyt::os::kErrorSuccess) {
            return std::nullopt;
        }
        return hostPath;
    };
    host.exists = [](const std::string& hostPath) {
        struct stat st {};
        return ::stat(hostPath.c_str(), &st) == 0;
    };
    host.remove = Remove;
    host.pause = [](std::uint32_t milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
    host.output = [](std::u16string_view text) {
        std::string utf8 = kyt::os::Utf16ToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    };
    return host;
}

// The folder relative names are taken in: the current folder when it lies on a drive,
// else the batch file's own folder.
std::u16string CurrentFolder(const std::u16string& batchPath) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) {
        std::u16string folder = kyt::os::host::WindowsPathOf(*CurrentMachine(), cwd);
        if (folder.size() >= 2 && folder[1] == u':') {
            return folder;
        }
    }
    return batchPath.substr(0, batchPath.find_last_of(u"\\/") + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !IsSwitchC(argv[1])) {
        std::fputs("usage: cmd /c BATCH\n", stderr);
        return 1;
    }
    kyt::host::BatchInvocation invocation;
    invocation.currentDirectory = CurrentFolder(kyt::os::Utf8ToUtf16(argv[2]));
    invocation.batchPath =
        kyt::host::FullWindowsPath(kyt::os::Utf8ToUtf16(argv[2]), invocation.currentDirectory);
    kyt::host::BatchEnd end = kyt::host::RunBatchFile(invocation, MachineHost());
    std::fflush(stdout);
    return end == kyt::host::BatchEnd::Completed || end == kyt::host::BatchEnd::BatchFileGone ? 0
                                                                                              : 1;
}
