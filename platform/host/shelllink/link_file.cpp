/*
 * Writes and reads link files on the host, leaving the format to EncodeShellLink and
 * DecodeShellLink. Saving goes through a temporary file beside the destination that is then
 * renamed over it, so a failed save leaves the old link in place.
 */
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/host/shelllink/shell_link.h"

namespace kyt::host {

bool SaveShellLinkFile(const std::string& hostPath, const ShellLink& link) {
    std::optional<std::vector<uint8_t>> bytes = EncodeShellLink(link);
    if (!bytes) {
        return false;
    }
    static std::atomic<unsigned> serial{0};
    // The process id and the counter keep simultaneous saves, between processes or threads, from
    // sharing a temporary file.
    std::string temp =
        hostPath + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial.fetch_add(1));
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
    // fclose flushes buffered data and can fail itself, so its result counts. It is called first
    // so that it runs even after a short write.
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(temp.c_str(), hostPath.c_str()) == 0) {
        return true;
    }
    std::remove(temp.c_str());
    return false;
}

std::optional<ShellLink> LoadShellLinkFile(const std::string& hostPath) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(hostPath.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return DecodeShellLink(bytes.data(), bytes.size());
}

}  // namespace kyt::host
