/*
 * Builds the two texts from GetDiskFreeMB, whose result decides between the variants.
 */
#include "installer/procedure/window_texts.h"

#include <cstdint>

#include "common/shell_helpers.h"
#include "common/text.h"

namespace kyt::installer {

std::u16string ProposeInstallDirectory() {
    std::int32_t megabytes = 0;
    // The size itself is not compared: a nearly full D: is still preferred to C:.
    const std::u16string base =
        GetDiskFreeMB(u"D:\\", megabytes) ? u"D:\\KytSoft\\Guard_" : u"C:\\KytSoft\\Guard_";
    return base + AnsiToWide(RandomDigits(6));
}

FreeSpaceLabel FreeSpaceLabelFor(const std::u16string& path) {
    std::int32_t megabytes = 0;
    FreeSpaceLabel label;
    label.known = GetDiskFreeMB(path, megabytes);
    // With 2048 megabytes free the text is "剩余空间:2048MB".
    label.text = label.known ? u"剩余空间:" + Utf8ToWide(std::to_string(megabytes)) + u"MB"
                             : u"剩余空间:未知";
    return label;
}

}  // namespace kyt::installer
