/*
 * Finds the host file behind a service's image path and fills in what is needed to run it. The
 * path is expanded, cut into candidates, and each one is mapped to a host path and checked until
 * one can run. The other functions pick the machine object for a root and open its registry with
 * the right width.
 */
#include "platform/host/scm/image_resolve.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/machine/wow64_fs.h"
#include "platform/host/scm/image_command.h"
#include "platform/host/scm/service_keys.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostscm {
namespace {

// 0 for a runnable file; else why not.
WinError CheckFile(const std::string& hostPath) {
    struct stat info {};
    if (stat(hostPath.c_str(), &info) != 0) {
        // A failed stat does not tell a missing file from a missing folder, so the parent is
        // looked at separately. A path without a slash counts as a missing path.
        const std::size_t slash = hostPath.rfind('/');
        struct stat folder {};
        const bool folderExists = slash != std::string::npos &&
                                  stat(hostPath.substr(0, slash).c_str(), &folder) == 0 &&
                                  S_ISDIR(folder.st_mode);
        return folderExists ? kErrFileNotFound : kErrPathNotFound;
    }
    // Folders, devices and files this user may not execute all end up here, not only files of a
    // wrong format.
    if (!S_ISREG(info.st_mode) || access(hostPath.c_str(), X_OK) != 0) {
        return kErrBadExeFormat;
    }
    return kOk;
}

// Maps with the calling thread's redirection off, and puts it back.
WinError MapWithoutRedirection(const os::host::Machine& machine, std::u16string_view path,
                               std::string& hostPath) {
    // The old setting is saved, not assumed, so a caller that had already turned redirection off
    // finds it still off.
    const bool was = os::host::FsRedirectionDisabled();
    os::host::SetFsRedirectionDisabled(true);
    const WinError error = machine.MapPath(path, hostPath);
    os::host::SetFsRedirectionDisabled(was);
    return error;
}

// Gives an empty string when System32 cannot be mapped or does not exist; ResolveImage succeeds
// all the same, so users of the result must expect an empty folder.
std::string WorkingFolder(const os::host::Machine& machine, std::u16string_view windowsFolder) {
    std::string folder;
    if (MapWithoutRedirection(machine, std::u16string(windowsFolder) + u"\\System32", folder) ==
            kOk &&
        access(folder.c_str(), F_OK) == 0) {
        return folder;
    }
    return {};
}

}  // namespace

std::shared_ptr<const os::host::Machine> MachineAt(const std::string& root) {
    std::shared_ptr<const os::host::Machine> machine = os::host::CurrentMachine();
    if (machine->Root() == root) {
        return machine;
    }
    std::shared_ptr<const os::host::Machine> loaded;
    // A failed load becomes a null pointer, which callers have to test; MachineIs64Bit takes it as
    // 64-bit.
    return os::host::Machine::Load(root, loaded) == kOk ? loaded : nullptr;
}

WinError ResolveImage(const os::host::Machine& machine, const ServiceConfig& config,
                      ProgramImage& out) {
    const bool driver = config.serviceType == kKernelDriver;
    const std::u16string windowsFolder = host::Utf8ToUtf16(machine.Settings().windowsFolder);
    const std::u16string expanded = ExpandImagePath(config.imagePath, windowsFolder, driver);
    // A driver's image path is a file name, never a command line.
    const std::vector<ProgramCandidate> candidates =
        driver ? std::vector<ProgramCandidate>{{expanded, u""}} : ProgramCandidates(expanded);
    // Returned unchanged only when there is no candidate at all, as for a service whose command
    // line is blank.
    WinError first = kErrPathNotFound;
    bool reported = false;
    for (const ProgramCandidate& candidate : candidates) {
        std::string hostPath;
        WinError error = MapWithoutRedirection(machine, candidate.program, hostPath);
        if (error == kOk) {
            error = CheckFile(hostPath);
        }
        if (error == kOk) {
            // `out` is written only for the candidate that passed, so a failed call leaves it as
            // it was. Old arguments are cleared first, which lets the caller reuse the object.
            out.windowsImage = candidate.program;
            out.hostProgram = hostPath;
            out.arguments.clear();
            for (const std::u16string& argument : SplitArguments(candidate.rest)) {
                out.arguments.push_back(host::Utf16ToUtf8(argument));
            }
            out.workingDirectory = WorkingFolder(machine, windowsFolder);
            return kOk;
        }
        // The whole line is what the user meant first; its error is the one to report.
        if (!reported) {
            first = error;
            reported = true;
        }
    }
    return first;
}

bool MachineIs64Bit(const std::string& root) {
    std::shared_ptr<const os::host::Machine> machine = MachineAt(root);
    return machine == nullptr || machine->Settings().processorWidth == 64;
}

hostreg::Registry OpenRegistryAt(const std::string& root) {
    return OpenMachineRegistry(root, MachineIs64Bit(root));
}

}  // namespace kyt::hostscm
