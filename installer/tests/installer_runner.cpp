// kyt_installer_runner DIRECTORY [nodesktop]: the installer's worker as the window runs it,
// on the host machine of KYT_HOST_ROOT and with this program's own payload — detection
// first, then InstallWorker on a thread of its own. Prints the detection result and, when
// the installation ends without success, "ended"; exits 0 after an installation (the
// worker ends the process), 3 otherwise.
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/text.h"
#include "installer/existing/detection.h"
#include "installer/procedure/install_procedure.h"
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
        std::fprintf(stderr, "usage: kyt_installer_runner DIRECTORY [nodesktop]\n");
        return 2;
    }
    const kyt::installer::InstalledProduct found = kyt::installer::DetectInstallation();
    std::printf("found=%d version=%s directory=%s\n", found.found ? 1 : 0,
                kyt::WideToUtf8(found.version).c_str(), kyt::WideToUtf8(found.directory).c_str());
    std::fflush(stdout);
    const bool desktop = argc < 3 || std::strcmp(argv[2], "nodesktop") != 0;
    RunnerHost host(kyt::Utf8ToWide(argv[1]), desktop, found);
    std::thread worker([&host] { kyt::installer::InstallWorker(&host); });
    worker.join();
    std::fflush(stdout);
    return 3;
}
