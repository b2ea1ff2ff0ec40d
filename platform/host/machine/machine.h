// The host machine: a Windows machine kept in one folder on Linux.
//
// Root: $KYT_HOST_ROOT, else ${XDG_DATA_HOME:-$HOME/.local/share}/kytguard/machine.
// Layout under the root:
//   machine          settings, UTF-8 "key=value" lines:
//                      width=64                  processor width (32 or 64)
//                      windows=C:\Windows        the Windows folder
//                      user=Administrator        the interactive user's name
//                      codepage=936              the ANSI code page
//                      admin=1                   programs run as administrator ("1"/"0")
//                      elevation=allow           what the user answers a "runas" start:
//                                                allow (default) or refuse
//                      drive=C:|drives/C|\Device\HarddiskVolume2
//                                                letter, host directory (relative to the
//                                                root or absolute), device name
//   drives/C/ ...    the default directories of the drives
//   debug.log        the debugger-output channel (debug_channel.h)
//   eventlog.log     the Application event log (event_record.h)
//   registry.dat     the registry (written by the registry area)
//   msgbox/          message-box answers and records (message-box area)
//   run/             sockets and process records of running services
// A root without a settings file behaves as a machine with the default settings
// whose drives do not exist yet; CreateMachine (`kythost init`) makes one.
//
// Windows paths map onto the drives: "X:" (any letter case, "\\?\" allowed), then
// components split at either slash; "." is dropped and ".." goes up but never
// above the drive's directory. Each component is taken as written when it exists,
// else the first name of the folder (in byte order) equal to it ignoring the case
// of ASCII letters; the rest of a path that does not exist is kept as written.
// The last component loses its trailing periods and blanks, any other one a single
// trailing period ("a." but not "a.."), except after "\\?\".
// On a 64-bit machine "<Windows>\System32" maps as "<Windows>\SysWOW64" unless the
// calling thread has switched Wow64 redirection off (wow64_fs.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace kyt::os::host {

struct Drive {
    char letter = 'C';      // upper case
    std::string directory;  // absolute host directory
    std::string device;     // "\Device\HarddiskVolume2"
};

struct MachineSettings {
    int processorWidth = 64;
    std::string windowsFolder = "C:\\Windows";
    std::string userName = "Administrator";
    std::uint32_t ansiCodePage = 936;
    bool administrator = true;
    bool elevationAllowed = true;
    std::vector<Drive> drives;
};

class Machine;
std::shared_ptr<const Machine> CurrentMachine();

class Machine {
  public:
    // Reads `root`/machine; 2 when there is none, 13 (invalid data) when it is malformed.
    static WinError Load(const std::string& root, std::shared_ptr<const Machine>& machine);

    const std::string& Root() const { return root_; }
    const MachineSettings& Settings() const { return settings_; }
    const Drive* FindDrive(char letter) const;

    // Maps a full Windows path to a host path (module comment). Errors: 3 for a
    // path without a known drive, 123 for a name Windows refuses. With
    // `wildcards`, "*" and "?" are allowed in the last component and kept.
    WinError MapPath(std::u16string_view windowsPath, std::string& hostPath,
                     bool wildcards = false) const;

    std::string DebugChannelPath() const { return root_ + "/debug.log"; }
    std::string EventLogPath() const { return root_ + "/eventlog.log"; }
    // The file the registry engine keeps: hostreg::Registry::FileUnderRoot of the root.
    std::string RegistryPath() const;
    std::string MessageBoxFolder() const { return root_ + "/msgbox"; }

  private:
    friend std::shared_ptr<const Machine> CurrentMachine();
    Machine(std::string root, MachineSettings settings);
    std::string root_;
    MachineSettings settings_;
};

// $KYT_HOST_ROOT or the user's data folder.
std::string DefaultRoot();

struct MachineOptions {
    int processorWidth = 64;
    std::string userName = "Administrator";
    bool administrator = true;
    bool elevationAllowed = true;
    // Drives mapped onto existing host directories instead of a folder under the root.
    std::vector<std::pair<char, std::string>> mappedDrives;
};

// The number of the first line of `root`/machine that Load refuses (13); 0 when none is.
int BadSettingsLine(const std::string& root);
// A user name Windows accepts (none of "/\\[]:;|=,+*?<>, no control character, not only
// periods and blanks), so it also stays one folder below C:\Users.
bool IsValidUserName(std::string_view name);
// A text the settings file can hold in a drive line: no "|" and no line break.
bool FitsSettingsLine(std::string_view text);

// Creates a machine at `root`: settings, drives C: and D:, C:\Windows\System32,
// C:\Windows\SysWOW64 and the shell folders (C:\Users\<user>\Desktop,
// C:\Users\Public\Desktop, C:\ProgramData\Microsoft\Windows\Start Menu\Programs).
// A mapped directory must exist (else 3) and is stored absolute; a user name that
// IsValidUserName refuses, or a root or directory that does not FitsSettingsLine, is 87.
// An existing settings file is replaced; files already on the drives stay.
WinError CreateMachine(const std::string& root, const MachineOptions& options);

// True for a setting `kythost set` may change (width, windows, user, codepage, admin,
// elevation) with a value the settings file accepts; drives are made by CreateMachine.
bool IsChangeableSetting(const std::string& key, const std::string& value);
// Sets one such setting in `root`/machine, every other line kept: 87 for one that
// IsChangeableSetting refuses, 2 without a settings file.
WinError ChangeMachineSetting(const std::string& root, const std::string& key,
                              const std::string& value);

// The machine every host area works on, loaded once (defaults when it has no settings).
std::shared_ptr<const Machine> CurrentMachine();
// Switches to the machine at `root` (tests, `kythost --root`); empty = DefaultRoot().
void UseMachineRoot(const std::string& root);

}  // namespace kyt::os::host
