// kythost init: a new machine; kythost drives: its drives.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>

#include "platform/host/machine/machine.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/one_line.h"
#include "tools/kythost/text_table.h"

namespace kyt::kythost {
namespace {

constexpr char kInitUsage[] =
    "init [--reset] [--width 32|64] [--user NAME] [--no-admin] [--map X:=HOSTDIR ...]";

struct InitRequest {
    os::host::MachineOptions options;
    bool reset = false;
};

// "D:=/srv/www": a drive letter and an existing host folder.
bool ParseMap(const std::string& text, std::pair<char, std::string>& map) {
    // At least 4 characters means one or more after ":=", so "D:=" is refused; testing the size
    // first also keeps the indexing in range. Only the form is checked here, not whether the
    // folder exists. The cast is needed because isalpha is undefined for negative char values.
    if (text.size() < 4 || text[1] != ':' || text[2] != '=' ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // "d:=/srv/www" becomes 'D' and "/srv/www": the letter is stored in upper case and the first
    // three characters are dropped.
    map = {static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))), text.substr(3)};
    return true;
}

// Fills the request as it reads, so after a false return it may be half filled and must not be
// used. A repeated --width or --user takes the last value, while each --map adds a drive, even for
// a letter given before.
bool ParseInit(const Args& args, InitRequest& request) {
    os::host::MachineOptions& options = request.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const bool hasValue = i + 1 < args.size();
        if (word == "--reset") {
            request.reset = true;
        } else if (word == "--no-admin") {
            options.administrator = false;
        } else if (word == "--width" && hasValue && (args[i + 1] == "32" || args[i + 1] == "64")) {
            // The value is looked at through i + 1 and consumed by ++i only once accepted. An
            // option with a missing or bad value therefore matches no branch and ends in the final
            // else as a usage error.
            options.processorWidth = args[++i] == "32" ? 32 : 64;
        } else if (word == "--user" && hasValue && !args[i + 1].empty()) {
            options.userName = args[++i];
        } else if (word == "--map" && hasValue) {
            std::pair<char, std::string> map;
            if (!ParseMap(args[++i], map)) {
                return false;
            }
            options.mappedDrives.push_back(std::move(map));
        } else {
            return false;
        }
    }
    return true;
}

// The names the settings file and the drives cannot hold, refused before anything is made.
bool RefuseBadNames(const InitRequest& request, Context& context) {
    // Holds the first problem found, and only that one is reported: the user name, then the
    // machine folder, then the mapped folders in the order given. The user name is checked even
    // when --user was not given, so the default must pass too.
    std::string problem;
    if (!os::host::IsValidUserName(request.options.userName)) {
        problem = "the user name '" + OneLine(request.options.userName) +
                  "' is not one Windows allows (no \"/\\[]:;|=,+*?<>, line break or other "
                  "control character, not only periods and blanks)";
    } else if (!os::host::FitsSettingsLine(context.root)) {
        problem = "the machine folder '" + OneLine(context.root) +
                  "' holds a '|' or a line break, which the settings cannot keep";
    }
    for (const auto& [letter, folder] : request.options.mappedDrives) {
        if (problem.empty() && !os::host::FitsSettingsLine(folder)) {
            problem = std::string("the folder of ") + letter + ": '" + OneLine(folder) +
                      "' holds a '|' or a line break, which the settings cannot keep";
        }
    }
    if (problem.empty()) {
        return false;
    }
    context.io.err << "kythost: init: error 87: " << problem << "\n";
    return true;
}

// The error_code form does not throw; if the path cannot be examined, the result is false, as for
// a machine that is not there.
bool MachineExists(const std::string& root) {
    std::error_code ignored;
    return std::filesystem::exists(root + "/machine", ignored);
}

}  // namespace

int RunInit(const Args& args, Context& context) {
    InitRequest request;
    if (!ParseInit(args, request)) {
        return UsageError(context, kInitUsage);
    }
    if (RefuseBadNames(request, context)) {
        return 1;
    }
    // Must be read before CreateMachine runs, because it also decides whether the last message
    // says "reset" or "created". Using --reset where no machine exists is no error and simply
    // creates one.
    const bool existed = MachineExists(context.root);
    if (existed && !request.reset) {
        context.io.err << "kythost: init: error 183: a host machine already exists at "
                       << context.root
                       << " (kythost init --reset replaces its settings and drive list; files on "
                          "its drives and its registry stay)\n";
        return 1;
    }
    os::WinError error = os::host::CreateMachine(context.root, request.options);
    if (error != os::kErrorSuccess) {
        return Fail(context, "init", error);
    }
    os::host::UseMachineRoot(context.root);  // drop what was loaded before the settings
    context.io.out << "host machine " << (existed ? "reset" : "created") << " at " << context.root
                   << "\n";
    return 0;
}

int RunDrives(const Args& args, Context& context) {
    if (!args.empty()) {
        return UsageError(context, "drives");
    }
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "drives", machine)) {
        return 1;
    }
    // A copy, because the machine is shared and const and the list is sorted below.
    std::vector<os::host::Drive> drives = machine->Settings().drives;
    std::sort(drives.begin(), drives.end(), [](const os::host::Drive& a, const os::host::Drive& b) {
        return a.letter < b.letter;
    });
    TextTable table;
    for (const os::host::Drive& drive : drives) {
        table.Add({std::string(1, drive.letter) + ":", drive.device, drive.directory});
    }
    table.Print(context.io.out);
    return 0;
}

}  // namespace kyt::kythost
