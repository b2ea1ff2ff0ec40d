// A host program that runs from a drive the host driver's filter is mounted over: once the
// filter has gone, pages of the program file not read yet can no longer be read (SIGBUS;
// EFAULT when a write hands them to the kernel), unlike on Windows, where the loaded image
// stays. The installer and the uninstaller stop that driver and go on running.
#pragma once

namespace kyt::host {

// Makes every mapped page of the program's own file a private copy (written once through
// a writable mapping), which the file's going cannot take away. Called at the start.
void KeepOwnImageInMemory();

}  // namespace kyt::host
