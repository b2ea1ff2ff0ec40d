/*
 * Turns a Windows program path into a launch spec, or into a Windows error code. BuildLaunchSpec
 * maps the path to the host, requires a regular file there, builds the environment and then
 * branches: a batch file is handed to the interpreter, while other programs run directly.
 * StartedElevated reads back in the child what ChildEnvironment wrote in the parent, so both
 * depend on the same variable holding the machine's root.
 */
#include "platform/host/machine/program_launch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/machine/ascii_case.h"
#include "platform/host/machine/errno_map.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/windows_path_of.h"
#include "platform/utf8.h"

extern char** environ;

#ifndef KYT_HOST_CMD_PATH
#define KYT_HOST_CMD_PATH ""
#endif

namespace kyt::os::host {
namespace {

constexpr const char* kRootVariable = "KYT_HOST_ROOT";
constexpr const char* kElevatedVariable = "KYT_HOST_ELEVATED";

// The '=' test rejects longer names: "KYT_HOST_ROOT_X=1" matches all 13 characters of
// "KYT_HOST_ROOT" but has '_' where '=' must stand.
bool HasVariableName(const char* entry, const char* name) {
    std::size_t n = std::strlen(name);
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

std::vector<std::string> ChildEnvironment(const Machine& machine, bool elevated) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // Entries appended below are left out here, so the child does not get two values for one
        // name. Without `elevated`, an inherited elevation entry passes through unchanged.
        if (!HasVariableName(*entry, kRootVariable) &&
            !(elevated && HasVariableName(*entry, kElevatedVariable))) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(std::string(kRootVariable) + "=" + machine.Root());
    if (elevated) {
        environment.push_back(std::string(kElevatedVariable) + "=" + machine.Root());
    }
    return environment;
}

bool IsBatchFile(const std::u16string& path) {
    // The length test comes first because size() - 4 would wrap around for a shorter path.
    if (path.size() < 4 || path[path.size() - 4] != u'.') {
        return false;
    }
    std::u16string_view ext = std::u16string_view(path).substr(path.size() - 3);
    return EqualsIgnoringAsciiCase(ext, u"bat") || EqualsIgnoringAsciiCase(ext, u"cmd");
}

std::string InterpreterPath() {
    const char* chosen = std::getenv("KYT_HOST_CMD");
    return chosen != nullptr && *chosen != '\0' ? chosen : KYT_HOST_CMD_PATH;
}

// The file must be there as a file, as CreateProcess needs it.
WinError CheckFile(const std::string& hostPath) {
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) {
        return FromErrnoForPath(errno, hostPath);
    }
    return S_ISREG(st.st_mode) ? kErrorSuccess : kErrorAccessDenied;
}

}  // namespace

WinError BuildLaunchSpec(const Machine& machine, const std::u16string& program, bool elevated,
                         kyt::host::LaunchSpec& spec) {
    std::string hostPath;
    WinError error = ProgramHostPath(machine, program, hostPath);
    if (error == kErrorSuccess) {
        error = CheckFile(hostPath);
    }
    if (error != kErrorSuccess) {
        return error;
    }
    // The caller's spec stays untouched until the program itself has passed its checks.
    spec = {};
    spec.environment = ChildEnvironment(machine, elevated);
    spec.replaceEnvironment = true;
    if (!IsBatchFile(program)) {
        spec.program = hostPath;
        spec.windowsImage = program;
        spec.hostImage = hostPath;
        return kErrorSuccess;
    }
    spec.program = InterpreterPath();
    if (spec.program.empty() || CheckFile(spec.program) != kErrorSuccess) {
        return kErrorFileNotFound;
    }
    // The interpreter gets the Windows path; for a batch file the host path served only for the
    // check above.
    spec.arguments = {"/c", Utf16ToUtf8(program)};
    const char* system = machine.Settings().processorWidth == 64 ? "\\SysWOW64" : "\\System32";
    spec.windowsImage = Utf8ToUtf16(machine.Settings().windowsFolder + system + "\\cmd.exe");
    spec.hostImage = spec.program;
    return kErrorSuccess;
}

bool StartedElevated(const Machine& machine) {
    const char* value = std::getenv(kElevatedVariable);
    // Comparing with this machine's root keeps an elevation granted under another root from
    // counting here.
    return value != nullptr && machine.Root() == value;
}

}  // namespace kyt::os::host
