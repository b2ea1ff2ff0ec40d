// The image path of a registered service.
#include <vector>

#include "common/shell_helpers.h"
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

}  // namespace kyt
