// An old config.db is outside input: any stored text must descramble and convert into a
// document of the current layout, whatever its tasks hold.
#include <cstddef>
#include <cstdint>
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
    const std::string document = kyt::installer::ConvertOldDocument(old);
    Check(document.rfind("<KytGuard><Settings>", 0) == 0);
    Check(document.size() >= 8 && document.compare(document.size() - 8, 8, "</Tasks>") == 0);
    return 0;
}
