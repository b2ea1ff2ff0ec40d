// "The image of a running program cannot be deleted": Windows refuses to delete the file
// of a running program (error 5). The seam's delete asks this first.
#pragma once

#include <string>

namespace kyt::host {

// True when a live process runs from the file at hostPath: its /proc/PID/exe is that
// file, or the machine started it with that file as its Windows image.
bool IsImageInUse(const std::string& root, const std::string& hostPath);

}  // namespace kyt::host
