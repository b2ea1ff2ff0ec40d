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

std::string SelfRemovalBatchText(const std::string& programPath) {
    const std::string p = QuotedForBatch(programPath);
    return "@echo off\r\n"
           "set tries=0\r\n"
           ":start\r\n"
           "\tif not exist " +
           p +
           " goto done\r\n"
           "\tdel /f /q " +
           p +
           "\r\n"
           "\tset /a tries+=1\r\n"
           "\tif %tries% geq " +
           std::to_string(kSelfRemovalTries) +
           " goto done\r\n"
           "\tping -n 2 127.0.0.1 >nul\r\n"
           "goto start\r\n"
           ":done\r\n"
           "\tdel /f /q %0";
}

bool WriteSelfRemovalBatch(const std::u16string& batchPath, const std::u16string& programPath) {
    std::string ansiPath;
    if (!AnsiPath(programPath, ansiPath)) {
        return false;
    }
    // Created new, never opened as it is: lines planted in a file of that name must not
    // run with the uninstaller's rights.
    os::Files().RemoveFile(batchPath);
    os::OpenMode mode{os::kAccessWrite, os::kShareNone, os::Disposition::kCreateNew};
    std::unique_ptr<os::File> file;
    if (os::Files().Open(batchPath, mode, file) != os::kErrorSuccess) {
        return false;
    }
    const std::string text = SelfRemovalBatchText(ansiPath);
    std::uint32_t written = 0;
    return file->Write(text.data(), static_cast<std::uint32_t>(text.size()), written) ==
               os::kErrorSuccess &&
           written == text.size();
}

}  // namespace kyt::uninstaller
