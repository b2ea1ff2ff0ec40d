// Places the protection driver of the machine's processor width into the system's
// drivers folder, written there straight from the payload in memory: no copy of it ever
// lies in a folder that others could write between two steps.
#pragma once

#include <string>

#include "common/wow64_redirection.h"
#include "platform/resources.h"

namespace kyt::installer {

// While it lives, the calling thread sees the real system folder: on 64-bit Windows (a
// Wow64 process) file-system redirection is off, and the driver file is "KytGuard64.sys";
// otherwise nothing is switched and the file is "KytGuard.sys".
class RealSystemFolder {
  public:
    RealSystemFolder();
    ~RealSystemFolder();
    RealSystemFolder(const RealSystemFolder&) = delete;
    RealSystemFolder& operator=(const RealSystemFolder&) = delete;

    bool wow64() const { return wow64_; }
    // The system folder followed by "\drivers\" and the driver's file name.
    std::u16string DriverPath() const;

  private:
    bool wow64_;
    Wow64FsRedirection redirection_;
};

enum class DriverPlacement {
    Placed,
    NotCopied,  // the file in the drivers folder could not be written
};

// `driver` is the build of the machine's width (Payload::driver). On success `driverPath`
// is the file in the drivers folder and "拷贝驱动文件成功" is traced.
DriverPlacement PlaceDriver(const os::ResourceView& driver, std::u16string& driverPath);

// "KytGuard64.sys" for 64-bit Windows, else "KytGuard.sys".
std::u16string DriverFileName(bool wow64);

}  // namespace kyt::installer
