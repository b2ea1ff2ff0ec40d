/*
 * Finds the folder of config.db and edits the file in load, change, save order through the admin
 * store. Change passes one fresh document through all three steps and stops at the first that
 * fails, before anything is saved.
 */
#include "console/state/console_files.h"

#include <utility>

namespace kyt::console {

ConsoleFiles::ConsoleFiles(std::u16string configPath) : configPath_(std::move(configPath)) {
    const std::size_t slash = configPath_.find_last_of(u"\\/");
    // The separator is kept: "C:\g\config.db" gives "C:\g\". A path without one gives an empty
    // folder, and LogFolder is then the relative "Log\".
    folder_ = slash == std::u16string::npos ? std::u16string() : configPath_.substr(0, slash + 1);
}

std::u16string ConsoleFiles::LogFolder() const {
    return folder_ + u"Log\\";
}

admin::StoreError ConsoleFiles::Load(ConfigDocument& document) const {
    return admin::LoadConfig(configPath_, document);
}

admin::StoreError ConsoleFiles::Save(const ConfigDocument& document) const {
    return admin::SaveConfig(configPath_, document);
}

std::u16string ConsoleFiles::Change(
    const std::function<std::u16string(ConfigDocument&)>& change) const {
    ConfigDocument document;
    if (const admin::StoreError error = Load(document); error != admin::StoreError::None) {
        return StoreErrorText(error);
    }
    if (std::u16string refused = change(document); !refused.empty()) {
        return refused;
    }
    // StoreErrorText maps None to an empty text, which is how success reaches the caller.
    return StoreErrorText(Save(document));
}

std::u16string StoreErrorText(admin::StoreError error) {
    switch (error) {
        case admin::StoreError::None:
            return u"";
        case admin::StoreError::Missing:
            return u"找不到配置文件 config.db";
        case admin::StoreError::Unreadable:
            return u"无法读取配置文件 config.db";
        case admin::StoreError::NotAConfig:
            return u"配置文件 config.db 已损坏，无法解密";
        case admin::StoreError::WriteFailed:
            return u"无法写入配置文件 config.db，原来的文件未被改动";
    }
    return u"配置文件 config.db 出错";
}

}  // namespace kyt::console
