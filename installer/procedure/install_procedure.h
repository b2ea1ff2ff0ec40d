// The installation sequence: a fixed list of steps, each of which succeeds or shows its
// message box and ends the sequence. A fresh installation keeps what it wrote; an upgrade
// that ends puts the old installation back and starts it again (SavedInstallation).
#pragma once

#include <cstdint>

#include "installer/procedure/installer_host.h"

namespace kyt::installer {

enum class InstallOutcome {
    Installed,  // every step done; the service and the console were started
    Ended,      // declined or failed; the installation-ended message was sent
};

// Runs the sequence on the calling thread.
InstallOutcome RunInstallation(InstallerHost& host);

// The worker thread's entry (the argument is the InstallerHost): after a successful
// installation the installer process ends with exit code 0; otherwise returns 0.
std::uint32_t InstallWorker(void* host);

// The installed version is above the product version: a case-insensitive comparison, one
// character after the other (so "10.0.0.0" is below "3.0.0.0").
bool IsNewerVersion(const std::u16string& installed, const std::u16string& product);

// Creates every leading part of the backslash-separated path from the first two parts on
// (results ignored); true when the path is an existing folder afterwards.
bool CreateInstallDirectory(const std::u16string& directory);

}  // namespace kyt::installer
