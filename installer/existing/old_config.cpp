#include "installer/existing/old_config.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "common/config/config_document.h"
#include "common/config/config_file.h"
#include "common/config/config_writer.h"
#include "common/file.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "common/trace.h"
#include "platform/files.h"

namespace kyt::installer {
namespace {

// Bits of the old MainNoPara (prohibitions) and SubAllowPara (allowances).
constexpr std::uint32_t kBitCreateRename = 1;
constexpr std::uint32_t kBitRead = 2;
constexpr std::uint32_t kBitWrite = 4;
constexpr std::uint32_t kBitDelete = 8;

// The leading decimal digits; none gives 0. Only the low bits matter.
std::uint32_t LeadingNumber(std::string_view text) {
    // Overflow wraps modulo 2^32, which leaves the low bits right however many digits there are.
    // "6abc" gives 6.
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

std::string Bit(std::uint32_t mask, std::uint32_t bit) {
    return FlagText((mask & bit) != 0);
}

// A path that is no existing folder and whose last piece has a dot names one file.
bool NamesFile(const std::string& mainPath) {
    // The folder test comes first, so an existing folder such as D:\site.v2 is not taken for a
    // file because of its dot.
    if (IsDirectoryPath(AnsiToWide(mainPath))) {
        return false;
    }
    const std::vector<std::string> pieces = SplitAnsi(mainPath, "\\");
    return !pieces.empty() && pieces.back().find('.') != std::string::npos;
}

ConfigTask ConvertTask(std::string_view oldTask) {
    ConfigTask task;
    const std::string mainPath = ExtractElement(oldTask, "MainPath");
    // A mask of 6 is 2 + 4: NoRead and NoWrite become set, while NoDelete, NoCreate and NoRaname
    // stay clear.
    const std::uint32_t denied = LeadingNumber(ExtractElement(oldTask, "MainNoPara"));
    task[TaskElement::File] = FlagText(NamesFile(mainPath));
    task[TaskElement::Enabled] = ExtractElement(oldTask, "Enabled");
    task[TaskElement::NoRead] = Bit(denied, kBitRead);
    task[TaskElement::NoWrite] = Bit(denied, kBitWrite);
    task[TaskElement::NoDelete] = Bit(denied, kBitDelete);
    task[TaskElement::NoExe] = "0";
    // The old layout has one bit for creating and renaming, so both flags take the same value.
    task[TaskElement::NoCreate] = Bit(denied, kBitCreateRename);
    task[TaskElement::NoRaname] = Bit(denied, kBitCreateRename);
    task[TaskElement::MainPath] = mainPath;
    const std::string subPath = ExtractElement(oldTask, "SubPath");
    // Without a SubPath none of the Sub elements is set, and SubAllowPara is not looked at.
    if (!subPath.empty()) {
        const std::uint32_t allowed = LeadingNumber(ExtractElement(oldTask, "SubAllowPara"));
        task[TaskElement::SubPath] = subPath;
        // Reading is allowed whatever the mask says. A mask of 5 adds write, create and rename but
        // not delete.
        task[TaskElement::SubYesRead] = "1";
        task[TaskElement::SubYesWrite] = Bit(allowed, kBitWrite);
        task[TaskElement::SubYesDelete] = Bit(allowed, kBitDelete);
        task[TaskElement::SubYesExe] = "0";
        task[TaskElement::SubYesCreate] = Bit(allowed, kBitCreateRename);
        task[TaskElement::SubYesRaname] = Bit(allowed, kBitCreateRename);
    }
    return task;
}

// Values the new document takes unchanged: "<" would open an element, "|" cut SubPath
// into further exception pieces.
bool InjectsMarkup(std::string_view oldTask) {
    for (const char* name : {"Enabled", "MainPath", "SubPath"}) {
        if (ExtractElement(oldTask, name).find_first_of("<|") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool IsOldDocument(std::string_view document) {
    const std::size_t open = document.find("<Data>");
    return document.find('\0') == std::string_view::npos && open != std::string_view::npos &&
           document.find("</Data>", open) != std::string_view::npos;
}

// Drops the result, so a file that is absent or locked does not stop the remaining removals.
void RemoveFile(const std::u16string& path) {
    os::Files().RemoveFile(path);
}

}  // namespace

std::optional<std::string> ConvertOldDocument(std::string_view oldDocument) {
    if (!IsOldDocument(oldDocument)) {
        return std::nullopt;
    }
    ConfigDocument document;
    document.settings = InstallerSettings();
    const std::string taskList = TextBetween(oldDocument, "<Data>", "</Data>");
    int number = 0;
    for (const std::string& oldTask : SplitAnsi(taskList, "|||")) {
        ++number;
        if (InjectsMarkup(oldTask)) {
            WideTrace(u8"旧版本配置的第%d个任务含有\"<\"或\"|\"，未转换", number);
            continue;
        }
        document.tasks.push_back(ConvertTask(oldTask));
    }
    return BuildConfigDocument(document);
}

OldConversion ConvertOldConfiguration(const std::u16string& configPath, const ScrambleKey& key) {
    OldConversion result;
    std::string stored;
    if (!ReadWholeFile(configPath, stored) || stored.empty()) {
        return result;
    }
    // The text is the file up to its first zero byte.
    const std::optional<std::string> converted =
        ConvertOldDocument(Descramble(stored.c_str(), key));
    if (converted && WriteConfigFile(configPath, *converted)) {
        result.converted = true;
        return result;
    }
    // The old content stays: beside the file, which then takes the default configuration,
    // or in the file itself when no copy can be made.
    const std::u16string copy = configPath + std::u16string(kKeptOldConfigSuffix);
    const bool copied =
        WriteFileData(copy, stored.data(), static_cast<std::uint32_t>(stored.size()), false);
    result.keptAt = copied ? copy : configPath;
    return result;
}

void RemoveOldLeftovers(const std::u16string& installDir) {
    const std::u16string programs = GetCommonProgramsFolder();
    // With an empty base the joined path would start at the root of the current drive, so the step
    // is skipped; the desktops below get the same test.
    if (!programs.empty()) {
        const std::u16string folder = programs + u"\\Kyt软件\\vidoz";
        for (const char16_t* name :
             {u"关于我们.lnk", u"软件说明.lnk", u"Kyt·vidoz.lnk", u"卸载Kyt防篡改系统.lnk"}) {
            RemoveFile(folder + u"\\" + name);
        }
        // Comes after the shortcuts because Windows removes only empty folders; one that still
        // holds other files stays.
        os::Files().RemoveFolder(folder);
    }
    for (const char16_t* name : {u"\\KytSite.url", u"\\unins000.exe", u"\\ReadMe.txt",
                                 u"\\unins000.dat", u"\\config.ini"}) {
        RemoveFile(installDir + name);
    }
    for (const std::u16string& desktop : {GetDesktopFolder(), GetCommonDesktopFolder()}) {
        if (!desktop.empty()) {
            RemoveFile(desktop + u"\\Kyt·vidoz.lnk");
        }
    }
}

}  // namespace kyt::installer
