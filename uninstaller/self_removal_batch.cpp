// Writing the self-removal batch.
#include "uninstaller/self_removal_batch.h"

#include <memory>

#include "platform/files.h"
#include "platform/text_codec.h"

namespace kyt::uninstaller {
namespace {

// Doubling turns C:\100% into "C:\100%%", which cmd reads back as one percent sign; the quotes
// keep blanks and ampersands inside the path.
std::string QuotedForBatch(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    return quoted + "\"";
}

bool AnsiPath(const std::u16string& wide, std::string& path) {
    if (wide.empty() || !os::Text().FromWide(os::Text().AnsiCodePage(), wide, path)) {
        return false;
    }
    // Windows paths hold no '?': one here is a character the code page lacks.
    return path.find('?') == std::string::npos;
}

}  // namespace

// Windows refuses to delete a program that is still running, so the batch goes back to :start
// until the file is gone. The line with %0, the batch's own path, has to come last because cmd
// reads a batch from disk as it runs.
std::string SelfRemovalBatchText(const std::string& programPath) {
    const std::string p = QuotedForBatch(programPath);
    return "@echo off\r\n"
           ":start\r\n"
           "\tif not exist " +
           p +
           " goto done\r\n"
           "\tdel /f /q " +
           p +
           "\r\n"
           "goto start\r\n"
           ":done\r\n"
           "\tdel /f /q %0";
}

void WriteSelfRemovalBatch(const std::u16string& batchPath, const std::u16string& programPath) {
    std::string ansiPath;
    if (!AnsiPath(programPath, ansiPath)) {
        return;
    }
    // kOpenAlways creates a missing file but does not truncate an existing one, so without the
    // seek the text would overwrite old lines.
    os::OpenMode mode{os::kAccessWrite, os::kShareNone, os::Disposition::kOpenAlways};
    std::unique_ptr<os::File> file;
    if (os::Files().Open(batchPath, mode, file) != os::kErrorSuccess ||
        file->Seek(0, os::SeekOrigin::kEnd, nullptr) != os::kErrorSuccess) {
        return;
    }
    const std::string text = SelfRemovalBatchText(ansiPath);
    std::uint32_t written = 0;
    file->Write(text.data(), static_cast<std::uint32_t>(text.size()), written);
}

}  // namespace kyt::uninstaller
