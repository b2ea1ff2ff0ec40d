#include "installer/payload/driver_placement.h"

#include "common/shell_helpers.h"
#include "common/trace.h"
#include "installer/payload/payload.h"

namespace kyt::installer {

RealSystemFolder::RealSystemFolder() : wow64_(IsWow64()) {
    if (wow64_) {
        redirection_.Init();
        redirection_.Disable();
    }
}

RealSystemFolder::~RealSystemFolder() {
    if (wow64_) {
        redirection_.Revert();
    }
    redirection_.Free();
}

std::u16string RealSystemFolder::DriverPath() const {
    return GetSystemFolder() + u"\\drivers\\" + DriverFileName(wow64_);
}

std::u16string DriverFileName(bool wow64) {
    return wow64 ? u"KytGuard64.sys" : u"KytGuard.sys";
}

DriverPlacement PlaceDriver(const os::ResourceView& driver, std::u16string& driverPath) {
    const RealSystemFolder system;
    const std::u16string destination = system.DriverPath();
    if (!WritePayloadFile(destination, driver)) {
        return DriverPlacement::NotCopied;
    }
    WideTrace(u8"拷贝驱动文件成功");
    driverPath = destination;
    return DriverPlacement::Placed;
}

}  // namespace kyt::installer
