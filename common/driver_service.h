// The driver service of the protection: its registration as a file-system minifilter
// (kernel driver, demand start, instance key with the altitude), rebuilt from scratch on
// every call, and the start of the application service after an installation.
#pragma once

#include <string>

namespace kyt {

// Stops and deletes a service of that name first (2 s between, results ignored), then
// creates it and writes "Instances": "DefaultInstance" = "<name> Instance", and below it
// "Altitude" (text) and "Flags" (0). Texts are narrow (code page 936). Every failure
// traces the failing call and its error code; every handle is closed on every path.
bool RegisterDriverService(const std::string& imagePath, const std::string& serviceName,
                           const std::string& displayName, const std::string& altitude);

// Runs "\KytGdSvc.exe" of the installation folder (which registers the service), waits
// 5 s, starts "KytGdSvc", waits 2 s. Nothing is reported.
void StartAppService(const std::u16string& installDir);

}  // namespace kyt
