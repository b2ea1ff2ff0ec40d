/*
 * Decides whether the product is installed from its service registration and the version of the
 * registered program. The image path is unquoted first, because both the version lookup and the
 * folder are taken from the bare program path.
 */
#include "installer/existing/detection.h"

#include <vector>

#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "installer/product.h"

namespace kyt::installer {

std::u16string UnquotedImagePath(const std::u16string& imagePath) {
    if (imagePath.size() < 2 || imagePath.front() != u'"') {
        return imagePath;
    }
    const std::size_t closing = imagePath.find(u'"', 1);
    // For "C:\K\s.exe" in quotes followed by arguments, the closing quote is at 11 and the 10
    // characters between are returned. Without a closing quote the text stays unchanged.
    return closing == std::u16string::npos ? imagePath : imagePath.substr(1, closing - 1);
}

std::u16string FolderOfImagePath(const std::u16string& programPath) {
    const std::vector<std::u16string> pieces = SplitWide(programPath, u"\\");
    std::u16string folder;
    // The bound i + 1 < size drops the last piece and cannot wrap on an empty list.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        folder += i == 0 ? pieces[i] : u"\\" + pieces[i];
    }
    return folder;
}

InstalledProduct DetectInstallation() {
    InstalledProduct product;
    std::u16string imagePath;
    if (!ServiceExists(kAppServiceName) || !GetServiceImagePath(kAppServiceKeyName, imagePath)) {
        return product;
    }
    const std::u16string program = UnquotedImagePath(imagePath);
    std::u16string version;
    if (!GetFileVersionString(program, version)) {
        DeleteServiceByName(kAppServiceName);
        return product;
    }
    product.found = true;
    product.version = version;
    product.directory = FolderOfImagePath(program);
    return product;
}

}  // namespace kyt::installer
