#include "installer/existing/saved_installation.h"

#include <optional>

#include "common/file.h"
#include "common/service_control.h"
#include "installer/payload/driver_placement.h"
#include "installer/product.h"

namespace kyt::installer {

void SavedInstallation::Keep(const std::u16string& path, bool driver) {
    Kept kept{path, driver, false, {}};
    if (ReadWholeFile(path, kept.bytes)) {
        kept_.push_back(std::move(kept));
    }
}

void SavedInstallation::Read(const std::u16string& installDir, const std::u16string& recordPath) {
    active_ = true;
    for (std::u16string_view file : {kConsoleFile, kServiceFile, kUninstallerFile, kConfigFile}) {
        Keep(installDir + std::u16string(file), false);
    }
    Keep(recordPath, false);
    const RealSystemFolder system;
    Keep(system.DriverPath(), true);
}

void SavedInstallation::Replacing(const std::u16string& path) {
    for (Kept& kept : kept_) {
        kept.replaced = kept.replaced || kept.path == path;
    }
}

void SavedInstallation::ReplacingDriver() {
    for (Kept& kept : kept_) {
        kept.replaced = kept.replaced || kept.driver;
    }
}

void SavedInstallation::WriteBack(const Kept& kept) {
    std::optional<RealSystemFolder> system;
    if (kept.driver) {
        system.emplace();
    }
    WriteFileData(kept.path, kept.bytes.data(), static_cast<std::uint32_t>(kept.bytes.size()),
                  false);
}

void SavedInstallation::PutBack(const std::u16string& path) {
    for (Kept& kept : kept_) {
        if (kept.path == path) {
            WriteBack(kept);
            kept.replaced = false;
        }
    }
}

void SavedInstallation::Restore() {
    if (!active_) {
        return;
    }
    active_ = false;
    for (const Kept& kept : kept_) {
        if (kept.replaced) {
            WriteBack(kept);
        }
    }
    StartServiceByName(kAppServiceName);
}

}  // namespace kyt::installer
