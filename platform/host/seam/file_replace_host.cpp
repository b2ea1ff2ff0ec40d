// Host file replacement: both paths mapped onto the machine's drives, then rename(2),
// which replaces the target in one step as MoveFileExW does.
#include <cerrno>
#include <cstdio>

#include "platform/file_replace.h"
#include "platform/host/machine/errno_map.h"
#include "platform/host/machine/machine.h"

namespace kyt::os {
namespace host {
namespace {

class HostFileReplace final : public FileReplace {
  public:
    WinError MoveOver(const std::u16string& from, const std::u16string& to) override {
        const auto machine = CurrentMachine();
        std::string hostFrom;
        std::string hostTo;
        WinError error = machine->MapPath(from, hostFrom);
        if (error == kErrorSuccess)
            error = machine->MapPath(to, hostTo);
        if (error != kErrorSuccess)
            return error;
        return std::rename(hostFrom.c_str(), hostTo.c_str()) == 0
                   ? kErrorSuccess
                   : FromErrnoForPath(errno, hostFrom);
    }
};

}  // namespace
}  // namespace host

template <>
FileReplace& DefaultArea<FileReplace>() {
    static host::HostFileReplace replace;
    return replace;
}

}  // namespace kyt::os
