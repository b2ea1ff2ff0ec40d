/*
 * Copies a file by opening both ends and moving the bytes through one buffer until a read returns
 * nothing. Both handles belong to CopyFileReplacing and close when it returns, on failure too.
 */
#include "installer/payload/file_copy.h"

#include <memory>
#include <vector>

#include "platform/files.h"

namespace kyt::installer {
namespace {

constexpr std::uint32_t kChunkBytes = 1u << 16;

os::WinError CopyContent(os::File& from, os::File& to) {
    std::vector<unsigned char> chunk(kChunkBytes);
    for (;;) {
        std::uint32_t read = 0;
        os::WinError error = from.Read(chunk.data(), kChunkBytes, read);
        // A successful read of 0 bytes is the end of the file: 150000 bytes arrive as 65536,
        // 65536, 18928 and 0.
        if (error != os::kErrorSuccess || read == 0) {
            return error;
        }
        std::uint32_t written = 0;
        error = to.Write(chunk.data(), read, written);
        if (error != os::kErrorSuccess) {
            return error;
        }
        // A short write without an error still counts as a failure, so a cut-off copy is not
        // reported as success.
        if (written != read) {
            return os::kErrorWriteFault;
        }
    }
}

}  // namespace

os::WinError CopyFileReplacing(const std::u16string& source, const std::u16string& destination) {
    std::unique_ptr<os::File> from;
    os::WinError error = os::Files().Open(
        source, {os::kAccessRead, os::kShareRead, os::Disposition::kOpenExisting}, from);
    if (error != os::kErrorSuccess) {
        return error;
    }
    // Opened after the source, so a missing source leaves an existing destination untouched.
    std::unique_ptr<os::File> to;
    error = os::Files().Open(
        destination, {os::kAccessWrite, os::kShareNone, os::Disposition::kCreateAlways}, to);
    if (error != os::kErrorSuccess) {
        return error;
    }
    return CopyContent(*from, *to);
}

}  // namespace kyt::installer
