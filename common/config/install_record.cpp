/*
 * Composes the whole record in memory and hands it over in one write, so nothing of an earlier
 * file is merged in.
 */
#include "common/config/install_record.h"

#include <cstdint>

#include "common/file.h"
#include "common/text.h"

namespace kyt {

std::u16string InstallRecordPath(std::u16string_view windowsFolder) {
    return std::u16string(windowsFolder) + std::u16string(kInstallRecordName);
}

std::string BuildInstallRecord(std::u16string_view version, std::u16string_view installDir,
                               std::string_view timeStamp) {
    std::string text = "[kyt]\r\n";
    // Version and folder arrive wide and are converted here; the time stamp is already narrow.
    text.append("version=").append(WideToAnsi(version)).append("\r\n");
    text.append("apppath=").append(WideToAnsi(installDir)).append("\r\n");
    text.append("settime=").append(timeStamp).append("\r\n");
    // ReadStartMarker looks up this key in the section opened above, so both names must stay in
    // step with it.
    text.append("SYSOK=1\r\n");
    return text;
}

bool WriteInstallRecord(const std::u16string& recordPath, std::u16string_view version,
                        std::u16string_view installDir) {
    const std::string text = BuildInstallRecord(version, installDir, TimeStampText());
    return WriteFileData(recordPath, text.data(), static_cast<uint32_t>(text.size()), false);
}

}  // namespace kyt
