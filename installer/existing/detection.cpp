#include "installer/existing/detection.h"

#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "installer/product.h"

namespace kyt::installer {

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
