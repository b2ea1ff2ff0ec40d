// kyt_installer_runner DIRECTORY [nodesktop] [fail=STEP]: the installer's worker as the
// window runs it, on the host machine of KYT_HOST_ROOT and with this program's own payload
// — detection first, then InstallWorker on a thread of its own. Prints the detection result
// and, when the installation ends without success, "ended"; exits 0 after an installation
// (the worker ends the process), 3 otherwise. A STEP fails on purpose, through the seam:
// "write:TEXT" the first write of a file whose path holds TEXT (a full disk), "access" the
// installation folder's access list, "register" the creation of the driver service.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "common/text.h"
#include "installer/existing/detection.h"
#include "installer/procedure/install_procedure.h"
#include "installer/tests/fault_areas.h"
#include "platform/resources.h"

namespace {

class RunnerHost final : public kyt::installer::InstallerHost {
  public:
    RunnerHost(std::u16string directory, bool desktop, kyt::installer::InstalledProduct found)
        : directory_(std::move(directory)), desktop_(desktop), found_(std::move(found)) {}
    std::u16string DirectoryText() override { return directory_; }
    bool DesktopShortcutWanted() override { return desktop_; }
    const kyt::installer::InstalledProduct& Installation() override { return found_; }
    kyt::os::ModuleHandle PayloadModule() override {
        return kyt::os::ProgramResources().OwnModule();
    }
    std::uintptr_t OwnerWindow() override { return 0; }
    void SendInstallationEnded() override { std::printf("ended\n"); }

  private:
    std::u16string directory_;
    bool desktop_;
    kyt::installer::InstalledProduct found_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kyt_installer_runner DIRECTORY [nodesktop] [fail=STEP]\n");
        return 2;
    }
    bool desktop = true;
    std::string fault;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "nodesktop") == 0) {
            desktop = false;
        } else if (std::strncmp(argv[i], "fail=", 5) == 0) {
            fault = argv[i] + 5;
        }
    }
    using namespace kyt::installer::testing;
    FullDiskFiles fullDisk(fault.rfind("write:", 0) == 0 ? kyt::Utf8ToWide(fault.substr(6))
                                                         : std::u16string(u"\\none\\"));
    RefusedFolderAccess refusedAccess;
    NoDriverServiceManager noDriverService;
    kyt::os::ScopedArea<kyt::os::FileSystem> files(fullDisk);
    std::optional<kyt::os::ScopedArea<kyt::os::FolderAccess>> access;
    std::optional<kyt::os::ScopedArea<kyt::os::ServiceManager>> services;
    if (fault == "access") {
        access.emplace(refusedAccess);
    } else if (fault == "register") {
        services.emplace(noDriverService);
    }
    const kyt::installer::InstalledProduct found = kyt::installer::DetectInstallation();
    std::printf("found=%d version=%s directory=%s\n", found.found ? 1 : 0,
                kyt::WideToUtf8(found.version).c_str(), kyt::WideToUtf8(found.directory).c_str());
    std::fflush(stdout);
    RunnerHost host(kyt::Utf8ToWide(argv[1]), desktop, found);
    std::thread worker([&host] { kyt::installer::InstallWorker(&host); });
    worker.join();
    std::fflush(stdout);
    return 3;
}
