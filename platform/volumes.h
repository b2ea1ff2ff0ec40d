// Seam area: the drive letters and the NT device behind each
// (GetLogicalDriveStringsA / QueryDosDeviceA).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

class Volumes {
  public:
    virtual ~Volumes() = default;
    // "C:\" entries in letter order, each ended by a zero byte, as Windows fills the buffer.
    virtual WinError DriveStrings(std::string& list) = 0;
    // The targets of a DOS device name such as "C:" ("\Device\HarddiskVolume2"), first
    // target first; 2 for an unknown name.
    virtual WinError DosDeviceTargets(std::string_view name, std::vector<std::string>& targets) = 0;
};

template <>
Volumes& DefaultArea<Volumes>();

inline Volumes& SystemVolumes() {
    return Seam<Volumes>::Get();
}

}  // namespace kyt::os
