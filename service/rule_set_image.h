// The rule set the service sends with command 0: config.db's text turned into the
// 607,752-byte RuleSetImage, paths in device form, with every debugger text of the way.
#pragma once

#include <memory>
#include <string_view>

#include "common/config/protection_config.h"
#include "driver/core/wire.h"
#include "service/device_path.h"

namespace kyt {

// From the text of config.db (hexadecimal, up to its first zero byte): deciphers it,
// checks the root marker and the settings, fills the image. Null when nothing is to be
// sent; the reason has gone to the debugger output (wide texts), the settings and
// every rule stored to the ANSI debugger output. With an image, `settings` (when given)
// receives the settings read, the service's own JsonLog among them; else it is untouched.
std::unique_ptr<wire::RuleSetImage> BuildRuleSetImage(std::string_view fileText,
                                                      const DeviceDriveMap& driveMap,
                                                      ProtectionSettings* settings = nullptr);

// The image as the bytes that go on the wire.
inline std::string_view ImageBytes(const wire::RuleSetImage& image) {
    return std::string_view(reinterpret_cast<const char*>(&image), sizeof image);
}

}  // namespace kyt
