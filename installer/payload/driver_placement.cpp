/*
 * Puts the driver in place in two moves: the payload resource becomes a staging file in the
 * installation folder, and CopyFileReplacing brings that file to the drivers folder. One flag from
 * IsWow64 decides the resource, the file name and whether redirection is switched, so the three
 * stay in step. PlaceDriver handles redirection around StageAndCopy, which reports the step that
 * failed.
 */
#include "installer/payload/driver_placement.h"

#include "common/shell_helpers.h"
#include "common/trace.h"
#include "common/wow64_redirection.h"
#include "installer/payload/file_copy.h"
#include "installer/payload/payload.h"
#include "installer/product.h"
#include "platform/files.h"

namespace kyt::installer {
namespace {

DriverPlacement StageAndCopy(const std::u16string& installDir, os::ModuleHandle module, bool wow64,
                             const std::u16string& destination) {
    const std::u16string staging = installDir + u"\\" + DriverFileName(wow64);
    switch (WritePayloadFile(module, kTypeSys, wow64 ? kDriver64Id : kDriver32Id, staging)) {
        case PayloadWrite::NotLoaded:
            return DriverPlacement::NotLoaded;
        case PayloadWrite::NotWritten:
            return DriverPlacement::NotWritten;
        case PayloadWrite::Written:
            break;
    }
    if (CopyFileReplacing(staging, destination) != os::kErrorSuccess) {
        return DriverPlacement::NotCopied;
    }
    WideTrace(u8"拷贝驱动文件成功");
    // Reached after a successful copy, when the staging file has no further use.
    os::Files().RemoveFile(staging);
    return DriverPlacement::Placed;
}

}  // namespace

std::u16string DriverFileName(bool wow64) {
    return wow64 ? u"KytGuard64.sys" : u"KytGuard.sys";
}

DriverPlacement PlaceDriver(const std::u16string& installDir, os::ModuleHandle module,
                            std::u16string& driverPath) {
    const bool wow64 = IsWow64();
    Wow64FsRedirection redirection;
    if (wow64) {
        redirection.Clear();
        redirection.Init();
        // Must come before StageAndCopy opens the destination, or a 32-bit process would write
        // into SysWOW64.
        redirection.Disable();
    }
    const std::u16string destination = GetSystemFolder() + u"\\drivers\\" + DriverFileName(wow64);
    const DriverPlacement placed = StageAndCopy(installDir, module, wow64, destination);
    if (placed == DriverPlacement::Placed) {
        // Set on success alone; after a failure the caller's string is unchanged.
        driverPath = destination;
        if (wow64) {
            redirection.Revert();
        }
    }
    // A failure leaves redirection off: it belongs to the worker thread, which then ends.
    redirection.Free();
    return placed;
}

}  // namespace kyt::installer
