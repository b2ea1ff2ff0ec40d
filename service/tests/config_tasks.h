// Test helpers: the drive map of the service tests and a task written as flag strings.
#pragma once

#include <cstddef>
#include <string>

#include "common/config/config_document.h"
#include "common/config/protection_config.h"
#include "service/device_path.h"

namespace kyt::test {

inline const DeviceDriveMap kDrives = {
    {"\\Device\\HarddiskVolume2", "C:"},
    {"\\Device\\HarddiskVolume3", "D:"},
};

// deny and allow are six flag texts in file order: Read Write Delete Exe Create Rename.
inline ConfigTask Task(const std::string& path, const std::string& deny,
                       const std::string& sub = "", const std::string& allow = "000000",
                       bool enabled = true) {
    ConfigTask task;
    task[TaskElement::File] = "0";
    task[TaskElement::Enabled] = enabled ? "1" : "0";
    for (size_t i = 0; i < kProtectedKindCount; ++i) {
        task[static_cast<TaskElement>(static_cast<size_t>(TaskElement::NoRead) + i)] =
            std::string(1, deny[i]);
        task[static_cast<TaskElement>(static_cast<size_t>(TaskElement::SubYesRead) + i)] =
            std::string(1, allow[i]);
    }
    task[TaskElement::MainPath] = path;
    task[TaskElement::SubPath] = sub;
    return task;
}

}  // namespace kyt::test
