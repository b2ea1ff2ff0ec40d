// Host volumes: the drives of the machine's settings.
#include <algorithm>

#include "platform/host/machine/machine.h"
#include "platform/volumes.h"

namespace kyt::os {
namespace {

class HostVolumes final : public Volumes {
  public:
    // Lists the drives in letter order, whatever their order in the settings. Drives D and C give
    // "C:\", NUL, "D:\", NUL, 8 bytes in all; no drives give an empty list.
    WinError DriveStrings(std::string& list) override {
        std::vector<char> letters;
        for (const host::Drive& d : host::CurrentMachine()->Settings().drives) {
            letters.push_back(d.letter);
        }
        std::sort(letters.begin(), letters.end());
        list.clear();
        for (char letter : letters) {
            list += letter;
            // The explicit length keeps the NUL, at which a plain literal conversion would stop.
            list += std::string(":\\\0", 3);
        }
        return kErrorSuccess;
    }

    // Accepts only a letter and a colon: "C:" is looked up, while "C" and "C:\" are not found.
    // Targets is emptied first, so it stays empty on failure.
    WinError DosDeviceTargets(std::string_view name, std::vector<std::string>& targets) override {
        targets.clear();
        const host::Drive* drive = name.size() == 2 && name[1] == ':'
                                       ? host::CurrentMachine()->FindDrive(name[0])
                                       : nullptr;
        if (drive == nullptr) {
            return kErrorFileNotFound;
        }
        targets.push_back(drive->device);
        return kErrorSuccess;
    }
};

}  // namespace

template <>
Volumes& DefaultArea<Volumes>() {
    static HostVolumes volumes;
    return volumes;
}

}  // namespace kyt::os
