#include "service/config_load.h"

#include <memory>
#include <new>
#include <string>

#include "common/config/config_file.h"
#include "common/text.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "service/rule_set_image.h"

namespace kyt {
namespace {

// The file helpers report no error code, so the failed read is retried as an open to
// learn it: the usual cause is a writer holding the file without sharing. 0 when the
// open succeeds now.
os::WinError ReadErrorOf(const std::u16string& path) {
    std::unique_ptr<os::File> file;
    os::OpenMode mode{os::kAccessRead, os::kShareRead, os::Disposition::kOpenExisting};
    return os::Files().Open(path, mode, file);
}

void TraceReadFailed(const std::u16string& path) {
    const std::u16string code = Utf8ToWide(std::to_string(ReadErrorOf(path)));
    os::Debugger().WriteWide(u"ReadLoadFile FALSE 路径=" + path + u" err = " + code + u"\r\n");
}

std::unique_ptr<wire::RuleSetImage> Prepare(const std::u16string& configPath,
                                            const DeviceDriveMap& driveMap,
                                            ProtectionSettings* settings) {
    std::string text;
    switch (ReadConfigFileText(configPath, text)) {
        case ConfigFileRead::NoLength:
            os::Debugger().WriteWide(u"服务 GetLoadFileSize false\r\n");
            return nullptr;
        case ConfigFileRead::NoMemory:
            os::Debugger().WriteWide(u"服务 pBuf false\r\n");
            return nullptr;
        case ConfigFileRead::ReadFailed:
            TraceReadFailed(configPath);
            return nullptr;
        case ConfigFileRead::EmptyText:  // the image builder traces the empty text
        case ConfigFileRead::Ok:
            break;
    }
    return BuildRuleSetImage(text, driveMap, settings);
}

}  // namespace

std::unique_ptr<wire::RuleSetImage> PrepareRuleSet(const std::u16string& configPath,
                                                   const DeviceDriveMap& driveMap,
                                                   ProtectionSettings* settings) {
    try {
        return Prepare(configPath, driveMap, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace kyt
