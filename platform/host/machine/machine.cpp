// Machine settings: reading, writing and creating a machine root.
#include "platform/host/machine/machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/host/files/replace_file.h"
#include "platform/host/machine/ascii_case.h"
#include "platform/host/machine/errno_map.h"
#include "platform/host/registry/registry.h"

namespace kyt::os::host {
namespace {

// Expects an upper-case letter. The number is its distance from C plus 2: D gives HarddiskVolume3,
// Z gives HarddiskVolume25.
std::string DefaultDevice(char letter) {
    // C: is the second volume as on a typical server (the first is the boot partition).
    return "\\Device\\HarddiskVolume" + std::to_string(letter - 'C' + 2);
}

// C: must stay first, because CreateMachine takes the front drive as the one that gets the Windows
// folders.
std::vector<Drive> DefaultDrives(const std::string& root) {
    std::vector<Drive> drives;
    for (char letter : {'C', 'D'}) {
        drives.push_back({letter, root + "/drives/" + letter, DefaultDevice(letter)});
    }
    return drives;
}

// Splits "letter:|directory|device" at the first two bars. In C:|drives/C|\Device\HarddiskVolume2
// they are at 2 and 11, so the directory is the 8 characters from 3. On false the drive may be
// half filled and has to be dropped, as ApplySetting does.
bool ParseDrive(const std::string& value, const std::string& root, Drive& drive) {
    std::string::size_type a = value.find('|');
    std::string::size_type b = a == std::string::npos ? a : value.find('|', a + 1);
    // A first bar at 2 proves that value[0] and value[1] exist before they are read. Without a
    // first bar b is npos too, so one test covers both.
    if (b == std::string::npos || a != 2 || value[1] != ':') {
        return false;
    }
    const char letter = AsciiUpper(value[0]);
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    drive.letter = letter;
    drive.directory = value.substr(a + 1, b - a - 1);
    if (drive.directory.empty()) {
        return false;
    }
    // A relative directory counts from the root, not from the working directory of the process.
    if (drive.directory[0] != '/') {
        drive.directory = root + "/" + drive.directory;
    }
    drive.device = value.substr(b + 1);
    return !drive.device.empty();
}

// Returns false to refuse a line, but the field may already be changed: width=16 stores 64 and
// then fails. Callers therefore use the settings only after true. A repeated key overwrites the
// earlier value, while drive lines add up.
bool ApplySetting(const std::string& key, const std::string& value, const std::string& root,
                  MachineSettings& settings) {
    if (key == "width") {
        settings.processorWidth = value == "32" ? 32 : 64;
        return value == "32" || value == "64";
    }
    if (key == "windows") {
        settings.windowsFolder = value;
    } else if (key == "user") {
        settings.userName = value;
    } else if (key == "codepage") {
        // Text that does not start with a number gives 0, which the return refuses.
        settings.ansiCodePage =
            static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        return settings.ansiCodePage != 0;
    } else if (key == "admin") {
        // A value other than 1 reads as false and is not refused here; IsChangeableSetting is
        // stricter for new values.
        settings.administrator = value == "1";
    } else if (key == "elevation") {
        settings.elevationAllowed = value == "allow";
        return value == "allow" || value == "refuse";
    } else if (key == "drive") {
        Drive drive;
        if (!ParseDrive(value, root, drive)) {
            return false;
        }
        settings.drives.push_back(drive);
    }
    return true;  // unknown keys belong to newer tools
}

// Writes the keys that ApplySetting reads back, so the names in both must agree. Nothing is
// escaped: a line break or bar inside a value would change how the file is read, so CreateMachine
// checks its texts first. Drives keep their order.
std::string SettingsText(const MachineSettings& s) {
    std::ostringstream out;
    out << "width=" << s.processorWidth << "\nwindows=" << s.windowsFolder
        << "\nuser=" << s.userName << "\ncodepage=" << s.ansiCodePage
        << "\nadmin=" << (s.administrator ? 1 : 0)
        << "\nelevation=" << (s.elevationAllowed ? "allow" : "refuse") << "\n";
    for (const Drive& d : s.drives) {
        out << "drive=" << d.letter << ":|" << d.directory << "|" << d.device << "\n";
    }
    return out.str();
}

// Creates each prefix that ends before a slash, then the whole path: /a/b makes /a, then /a/b.
// Starting at 1 skips the leading slash, and a prefix that already exists is no error, so the call
// can be repeated.
WinError MakeFolders(const std::string& path) {
    for (std::string::size_type i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                return FromErrno(errno);
            }
        }
    }
    return kErrorSuccess;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone and does not resolve symbolic links: /srv/x/../data/ becomes /srv/data.
// A lone slash is kept, as it names the root folder.
std::string AbsoluteFolder(const std::string& directory) {
    std::error_code ignored;
    std::string path = std::filesystem::absolute(directory, ignored).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Replaced whole, so a reader never sees half a file.
WinError WriteSettings(const std::string& root, const MachineSettings& settings) {
    return ReplaceFile(root + "/machine", SettingsText(settings));
}

// The settings file, line by line; `badLine` gets the number of the first line refused.
WinError ReadSettings(const std::string& root, MachineSettings& settings, int* badLine) {
    std::ifstream in(root + "/machine", std::ios::binary);
    if (!in) {
        return kErrorFileNotFound;
    }
    std::string line;
    // Blank lines and comments count too, so the number is the one a text editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // Files with Windows line ends read the same; otherwise a width of 64 followed by a
        // carriage return would be refused.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string::size_type eq = line.find('=');
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The split is at the first equals sign, so a value may contain more of them.
        if (eq == std::string::npos ||
            !ApplySetting(line.substr(0, eq), line.substr(eq + 1), root, settings)) {
            if (badLine != nullptr) {
                *badLine = number;
            }
            return kErrorInvalidData;
        }
    }
    return kErrorSuccess;
}

// The lock guards both other fields. An empty root means none has been chosen yet, a null machine
// that none is loaded for the root.
struct Current {
    std::mutex lock;
    std::string root;
    std::shared_ptr<const Machine> machine;
};

// Built on first use, so it is ready even for a caller that runs during static initialization.
Current& TheCurrent() {
    static Current current;
    return current;
}

}  // namespace

Machine::Machine(std::string root, MachineSettings settings)
    : root_(std::move(root)), settings_(std::move(settings)) {}

std::string Machine::RegistryPath() const {
    return hostreg::Registry::FileUnderRoot(root_);
}

// Letters are stored in upper case, so only the argument is converted. With two lines for one
// letter the first wins. The pointer refers into this Machine and must not outlive it; null means
// no such drive.
const Drive* Machine::FindDrive(char letter) const {
    letter = AsciiUpper(letter);
    for (const Drive& d : settings_.drives) {
        if (d.letter == letter) {
            return &d;
        }
    }
    return nullptr;
}

// On an error the caller's pointer stays as it was. The constructor is private, so make_shared
// could not call it.
WinError Machine::Load(const std::string& root, std::shared_ptr<const Machine>& machine) {
    MachineSettings settings;
    WinError error = ReadSettings(root, settings, nullptr);
    if (error == kErrorSuccess) {
        machine.reset(new Machine(root, std::move(settings)));
    }
    return error;
}

// Reads the file again just to find the line; a missing file also gives 0.
int BadSettingsLine(const std::string& root) {
    MachineSettings ignored;
    int line = 0;
    return ReadSettings(root, ignored, &line) == kErrorInvalidData ? line : 0;
}

bool IsValidUserName(std::string_view name) {
    // Windows' own refusals for account names: these characters, controls, only periods
    // and blanks. They also keep the name from leaving C:\Users or breaking the settings.
    if (name.empty() || name.find_first_of("\"/\\[]:;|=,+*?<>") != std::string_view::npos ||
        name.find_first_not_of(". ") == std::string_view::npos) {
        return false;
    }
    // The cast matters where char is signed: the UTF-8 bytes of a non-ASCII letter would be
    // negative there and count as control characters.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A bar would shift the fields that ParseDrive cuts out, and a line break would start a new
// setting.
bool FitsSettingsLine(std::string_view text) {
    return text.find_first_of("|\r\n") == std::string_view::npos;
}

std::string DefaultRoot() {
    const char* root = std::getenv("KYT_HOST_ROOT");
    // An empty variable counts as unset, here and for XDG_DATA_HOME.
    if (root != nullptr && *root != '\0') {
        return root;
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data != '\0') {
        return std::string(data) + "/kytguard/machine";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/share/kytguard/machine";
}

namespace {

// The keys every Windows installation has, so that programs opening them (rather than
// creating them) find them on a new machine as they would on Windows.
WinError CreateStandardKeys(const std::string& root, int processorWidth) {
    hostreg::Registry registry(hostreg::Registry::FileUnderRoot(root),
                               hostreg::RegistryOptions{processorWidth == 64});
    const hostreg::Key machine = hostreg::RootKey(hostreg::Hive::LocalMachine, false);
    for (std::u16string_view path :
         {std::u16string_view(u"SYSTEM\\CurrentControlSet\\Services"),
          std::u16string_view(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall")}) {
        // A 64-bit machine gets each key in both registry views; a 32-bit one skips the second.
        for (std::uint32_t view : {hostreg::kKeyWow64_64Key, hostreg::kKeyWow64_32Key}) {
            if (view == hostreg::kKeyWow64_32Key && processorWidth != 64) {
                continue;
            }
            hostreg::Key key;
            hostreg::Status status =
                registry.CreateKey(machine, path, hostreg::kKeyAllAccess | view, key);
            if (status != hostreg::kOk) {
                return static_cast<WinError>(status);
            }
        }
    }
    return kErrorSuccess;
}

}  // namespace

// Checks all options before touching the disk, then makes the folders, the registry keys and last
// the settings file. A failure on the way can leave folders behind, but the settings are not
// written.
WinError CreateMachine(const std::string& root, const MachineOptions& options) {
    MachineSettings settings;
    settings.processorWidth = options.processorWidth;
    settings.userName = options.userName;
    settings.administrator = options.administrator;
    settings.elevationAllowed = options.elevationAllowed;
    settings.drives = DefaultDrives(root);
    if (!IsValidUserName(options.userName) || !FitsSettingsLine(root)) {
        return kErrorInvalidParameter;
    }
    for (const auto& [rawLetter, directory] : options.mappedDrives) {
        const char letter = AsciiUpper(rawLetter);
        if (!FitsSettingsLine(directory)) {
            return kErrorInvalidParameter;
        }
        // Must come before the folders are made below, where MakeFolders would create a mistyped
        // directory instead of reporting it.
        if (letter < 'A' || letter > 'Z' || !IsFolder(directory)) {
            return kErrorPathNotFound;
        }
        // Stored absolute: a relative one would be read back relative to the root.
        Drive drive{letter, AbsoluteFolder(directory), DefaultDevice(letter)};
        // Replacing in place keeps C: at the front, and new letters go to the end. If a letter is
        // mapped twice, the later mapping wins.
        bool replaced = false;
        for (Drive& d : settings.drives) {
            if (d.letter == letter) {
                d = drive;
                replaced = true;
            }
        }
        if (!replaced) {
            settings.drives.push_back(drive);
        }
    }
    // After the first error the remaining steps are skipped and that error is returned.
    WinError error = kErrorSuccess;
    for (const char* folder : {"", "/drives", "/msgbox", "/run"}) {
        if (error == kErrorSuccess) {
            error = MakeFolders(root + folder);
        }
    }
    for (const Drive& d : settings.drives) {
        if (error == kErrorSuccess) {
            error = MakeFolders(d.directory);
        }
    }
    // Still C:, by the order kept above. When C: is mapped, the folders below are made inside the
    // mapped host directory.
    const Drive& c = settings.drives.front();
    // Every Windows has its drivers folder; the installer copies the driver into it.
    for (const char* folder : {"/Windows/System32/drivers", "/Windows/SysWOW64"}) {
        if (error == kErrorSuccess) {
            error = MakeFolders(c.directory + folder);
        }
    }
    // The shell's folders, which Windows reports only when they exist.
    for (const std::string& folder :
         {"/Users/" + settings.userName + "/Desktop", std::string("/Users/Public/Desktop"),
          std::string("/ProgramData/Microsoft/Windows/Start Menu/Programs")}) {
        if (error == kErrorSuccess) {
            error = MakeFolders(c.directory + folder);
        }
    }
    if (error == kErrorSuccess) {
        error = CreateStandardKeys(root, settings.processorWidth);
    }
    return error == kErrorSuccess ? WriteSettings(root, settings) : error;
}

// ApplySetting tries the value on scratch settings, but it also accepts unknown keys, so the last
// return names the keys allowed. A drive value is refused already for its bars.
bool IsChangeableSetting(const std::string& key, const std::string& value) {
    MachineSettings scratch;
    if (!FitsSettingsLine(value) || !ApplySetting(key, value, "", scratch)) {
        return false;
    }
    if (key == "user") {
        return IsValidUserName(value);
    }
    if (key == "admin") {
        return value == "0" || value == "1";
    }
    return key == "width" || key == "codepage" || key == "elevation" ||
           (key == "windows" && !value.empty());
}

WinError ChangeMachineSetting(const std::string& root, const std::string& key,
                              const std::string& value) {
    if (!IsChangeableSetting(key, value)) {
        return kErrorInvalidParameter;
    }
    std::ifstream in(root + "/machine", std::ios::binary);
    if (!in) {
        return kErrorFileNotFound;
    }
    // Line by line, so comments and keys of newer tools stay as they are.
    std::string text;
    bool replaced = false;
    for (std::string line; std::getline(in, line);) {
        // Comparing with the equals sign included keeps user from matching a longer key such as
        // username. If the key is repeated, every such line gets the new value.
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            line = key + "=" + value;
            replaced = true;
        }
        text += line + "\n";
    }
    if (!replaced) {
        text += key + "=" + value + "\n";
    }
    WinError error = ReplaceFile(root + "/machine", text);
    std::shared_ptr<const Machine> machine;
    // The desktop is made only after a new user name has been stored. If the settings do not load,
    // that step is skipped and the result of the write stands.
    if (error != kErrorSuccess || key != "user" || Machine::Load(root, machine) != kErrorSuccess) {
        return error;
    }
    // The new user's desktop, as CreateMachine makes the first one's.
    const Drive* c = machine->FindDrive('C');
    if (c != nullptr) {
        const std::string desktop = c->directory + "/Users/" + value + "/Desktop";
        // An error here is returned although the new name is already in the file.
        error = MakeFolders(desktop);
    }
    return error;
}

// The lock is held during loading, so threads that arrive together get the same machine. Defaults
// used after a failed load are cached too: a settings file created later is seen only after
// UseMachineRoot.
std::shared_ptr<const Machine> CurrentMachine() {
    Current& current = TheCurrent();
    std::lock_guard<std::mutex> guard(current.lock);
    if (current.machine) {
        return current.machine;
    }
    if (current.root.empty()) {
        current.root = DefaultRoot();
    }
    std::shared_ptr<const Machine> machine;
    if (Machine::Load(current.root, machine) != kErrorSuccess) {
        MachineSettings defaults;
        defaults.drives = DefaultDrives(current.root);
        machine.reset(new Machine(current.root, std::move(defaults)));
    }
    current.machine = machine;
    return machine;
}

// Drops the cached machine even when the root is the same, so the next CurrentMachine reads the
// settings again. Holders of the old pointer keep their machine unchanged.
void UseMachineRoot(const std::string& root) {
    Current& current = TheCurrent();
    std::lock_guard<std::mutex> guard(current.lock);
    current.root = root.empty() ? DefaultRoot() : root;
    current.machine.reset();
}

}  // namespace kyt::os::host
