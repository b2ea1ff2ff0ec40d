// An old config.db is outside input: any stored text must descramble and convert into a
// document of the current layout, whatever its tasks hold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "installer/existing/old_config.h"
#include "platform/files.h"

namespace {

// No folder exists: the conversion's folder test never reaches a machine.
class NoFiles : public kyt::os::FileSystem {
  public:
    kyt::os::WinError Open(const std::u16string&, const kyt::os::OpenMode&,
                           std::unique_ptr<kyt::os::File>&) override {
        return kyt::os::kErrorFileNotFound;
    }
    kyt::os::WinError GetInfo(const std::u16string&, kyt::os::FileInfo&) override {
        return kyt::os::kErrorFileNotFound;
    }
    kyt::os::WinError ListFolder(const std::u16string&,
                                 std::vector<kyt::os::FolderEntry>&) override {
        return kyt::os::kErrorFileNotFound;
    }
    kyt::os::WinError RemoveFile(const std::u16string&) override {
        return kyt::os::kErrorFileNotFound;
    }
    kyt::os::WinError CreateFolder(const std::u16string&) override {
        return kyt::os::kErrorPathNotFound;
    }
    kyt::os::WinError RemoveFolder(const std::u16string&) override {
        return kyt::os::kErrorFileNotFound;
    }
};

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static NoFiles files;
    static kyt::os::ScopedArea<kyt::os::FileSystem> area(files);
    const std::string_view stored(reinterpret_cast<const char*>(data), size);
    const std::string old = kyt::installer::Descramble(stored, kyt::installer::OldScrambleKey());
    Check(old.size() == (size + 1) / 2);
    // Only a well-formed old document converts: no zero byte, "<Data>" and then "</Data>".
    const std::size_t open = old.find("<Data>");
    const bool wellFormed = old.find('\0') == std::string::npos && open != std::string::npos &&
                            old.find("</Data>", open) != std::string::npos;
    const std::optional<std::string> document = kyt::installer::ConvertOldDocument(old);
    Check(document.has_value() == wellFormed);
    if (!document) {
        return 0;
    }
    Check(document->rfind("<KytGuard><Settings>", 0) == 0);
    Check(document->size() >= 8 && document->compare(document->size() - 8, 8, "</Tasks>") == 0);
    // No old value opens an element or cuts an exception list: between "<Tasks>" and
    // "</Tasks>" every "<" begins one of the markers the conversion writes.
    const std::size_t tasks = document->find("<Tasks>") + 7;
    const std::string body = document->substr(tasks, document->size() - 8 - tasks);
    Check(body.find('|') == std::string::npos);
    for (std::size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
        const std::size_t close = body.find('>', at);
        Check(close != std::string::npos);
        static const char* const kMarkers[] = {
            "File",         "Enabled",     "NoRead",       "NoWrite",   "NoDelete",
            "NoExe",        "NoCreate",    "NoRaname",     "MainPath",  "SubPath",
            "SubYesRead",   "SubYesWrite", "SubYesDelete", "SubYesExe", "SubYesCreate",
            "SubYesRaname", "#@#"};
        std::string name = body.substr(at + 1, close - at - 1);
        if (!name.empty() && name[0] == '/') {
            name.erase(0, 1);
        }
        bool known = false;
        for (const char* marker : kMarkers) {
            known = known || name == marker;
        }
        Check(known);
    }
    return 0;
}
