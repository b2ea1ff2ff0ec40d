// Shell and system information helpers: where the program lies, the desktop and
// system folders, shortcut files, the folder chooser, free space, file versions, the
// device behind each drive letter and a service's image path. No function keeps
// state or shows a message; the path getters give an empty text when the system
// has no answer, the others report failure by their result only and leave their
// output untouched on failure.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kyt {

// The full path of the running program file.
std::u16string GetModulePath();
// Its folder, ending with a backslash ("C:\A\" for C:\A\b.exe).
std::u16string GetModuleFolder();
std::u16string GetDesktopFolder();
std::u16string GetCommonDesktopFolder();
// The all-users start-menu programs folder.
std::u16string GetCommonProgramsFolder();
// The system folder as Windows reports it to this 32-bit program.
std::u16string GetSystemFolder();

// Saves a shortcut to `target` with the icon at index 0 of `iconPath`, no working
// folder, arguments or description, replacing an existing file.
bool CreateShortcut(const std::u16string& target, const std::u16string& shortcutPath,
                    const std::u16string& iconPath);

// Shows the folder chooser "选择目录" below `root` (the whole namespace when `root`
// is no existing folder) with `selection` preselected. True when a folder was
// chosen; `chosen` may then be empty (an item without a file-system path).
bool ChooseFolder(const std::u16string& root, const std::u16string& selection,
                  std::u16string& chosen);

// All free MiB of the volume holding `path`, rounded down (at most INT32_MAX). True
// when the number stored is above 0; nothing is stored when the system call fails.
bool GetDiskFreeMB(const std::u16string& path, std::int32_t& megabytes);

// "3.0.0.0": the file version of the file's fixed version information.
bool GetFileVersionString(const std::u16string& path, std::u16string& version);

// Device map: NT device path of each drive's volume (its first DOS device target,
// ANSI) -> the drive's "X:". A later drive with the same device replaces an earlier one.
std::map<std::string, std::string> GetDeviceDriveMap();

// The "ImagePath" of HKLM\SYSTEM\CurrentControlSet\Services\<name>, as stored (not
// expanded, at most 1024 bytes). False when the key or the value cannot be read.
bool GetServiceImagePath(const std::u16string& serviceName, std::u16string& imagePath);

// The image path without the quotation marks around it (the service program registers
// its path quoted) and without its last backslash-separated piece.
std::u16string UnquotedImagePath(const std::u16string& imagePath);
std::u16string FolderOfImagePath(const std::u16string& programPath);

// The folder of the program registered as the service `serviceName`, without trailing
// backslash: where that installation lies. False when no image path can be read.
bool GetServiceFolder(const std::u16string& serviceName, std::u16string& folder);

}  // namespace kyt
