// The image path of a registered service.
#include <vector>

#include "common/shell_helpers.h"
#include "common/text.h"
#include "platform/registry.h"

namespace kyt {
namespace {

constexpr std::uint32_t kValueBytes = 1024;

}  // namespace

bool GetServiceImagePath(const std::u16string& serviceName, std::u16string& imagePath) {
    os::ScopedRegKey key;
    if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine,
                                     u"SYSTEM\\CurrentControlSet\\Services\\" + serviceName,
                                     os::kKeyAllAccess, key.out()) != os::kErrorSuccess) {
        return false;
    }
    // One character more than the value may fill, so the text always ends in a zero
    // even when the stored value has none.
    std::vector<char16_t> buffer(kValueBytes / 2 + 1, u'\0');
    std::uint32_t size = kValueBytes;
    if (os::SystemRegistry().QueryValue(key.get(), u"ImagePath", nullptr, buffer.data(), &size) !=
        os::kErrorSuccess) {
        return false;
    }
    imagePath.assign(buffer.data());
    return true;
}

std::u16string UnquotedImagePath(const std::u16string& imagePath) {
    if (imagePath.size() < 2 || imagePath.front() != u'"') {
        return imagePath;
    }
    const std::size_t closing = imagePath.find(u'"', 1);
    return closing == std::u16string::npos ? imagePath : imagePath.substr(1, closing - 1);
}

std::u16string FolderOfImagePath(const std::u16string& programPath) {
    const std::vector<std::u16string> pieces = SplitWide(programPath, u"\\");
    std::u16string folder;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        folder += i == 0 ? pieces[i] : u"\\" + pieces[i];
    }
    return folder;
}

bool GetServiceFolder(const std::u16string& serviceName, std::u16string& folder) {
    std::u16string imagePath;
    if (!GetServiceImagePath(serviceName, imagePath)) {
        return false;
    }
    folder = FolderOfImagePath(UnquotedImagePath(imagePath));
    return true;
}

}  // namespace kyt
