// The administrator's view of config.db: whether the file could be read and deciphered,
// the master switch, and every task (enabled or not) as the console lists it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kyt {
struct ConfigDocument;
}

namespace kyt::console {

enum class ConfigStatus {
    Ok,
    Missing,         // no such file
    Unreadable,      // there, but empty, not openable or not readable
    Undecipherable,  // read, but not a document of this key (corrupt, or another key)
};

enum class TaskEffect {
    Enabled,
    Disabled,
    Ignored,  // enabled, but not taken: its path is empty or too long, or 64 came before it
};

struct TaskView {
    std::u16string path;  // MainPath, from code page 936
    bool file = false;    // a single file rather than a folder tree
    bool audit = false;   // records what it would refuse, refuses nothing
    TaskEffect effect = TaskEffect::Disabled;
    // NoRead, NoWrite, NoDelete, NoExe, NoCreate, NoRaname, in that order.
    bool denied[6] = {};
    std::size_t exceptionPlaces = 0;  // non-empty pieces of SubPath
    // Texts written without their closing "\" that so also cover every name beginning
    // the same way (admin::NamesakesOf): the path, and how many exception places.
    bool pathCoversNamesakes = false;
    std::size_t namesakeExceptions = 0;
};

struct ConfigView {
    ConfigStatus status = ConfigStatus::Missing;
    bool protectionOn = false;  // System is "1"
    std::vector<TaskView> tasks;
};

// The view of a deciphered document.
ConfigView ViewOfDocument(const ConfigDocument& document);

// Reads and deciphers the file at `path` (opened, read whole and closed again).
ConfigView ReadConfigView(const std::u16string& path);

}  // namespace kyt::console
