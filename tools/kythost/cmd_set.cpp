// kythost set [KEY=VALUE ...]: the machine's settings without editing its file. Alone it
// lists them; KEY is width (32|64), windows (the Windows folder), user, codepage, admin
// (1|0) or elevation (allow|refuse). Every word is checked before any is changed. The new
// settings hold for programs started afterwards.
#include <ostream>

#include "platform/host/machine/machine.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/one_line.h"

namespace kyt::kythost {
namespace {

constexpr char kUsage[] =
    "set [width=32|64 windows=DIR user=NAME codepage=N admin=1|0 "
    "elevation=allow|refuse ...]";

int List(Context& context, const os::host::MachineSettings& s) {
    context.io.out << "width=" << s.processorWidth << "\nwindows=" << s.windowsFolder
                   << "\nuser=" << s.userName << "\ncodepage=" << s.ansiCodePage
                   << "\nadmin=" << (s.administrator ? 1 : 0)
                   << "\nelevation=" << (s.elevationAllowed ? "allow" : "refuse") << "\n";
    return 0;
}

}  // namespace

int RunSet(const Args& args, Context& context) {
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "set", machine)) {
        return 1;
    }
    if (args.empty()) {
        return List(context, machine->Settings());
    }
    std::vector<std::pair<std::string, std::string>> changes;
    for (const std::string& word : args) {
        const std::size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (equals == std::string::npos || !os::host::IsChangeableSetting(key, value)) {
            context.io.err << "kythost: set: error 87: '" << OneLine(word)
                           << "' is not a setting with a value it takes (usage: kythost " << kUsage
                           << ")\n";
            return 1;
        }
        changes.emplace_back(key, value);
    }
    for (const auto& [key, value] : changes) {
        os::WinError error = os::host::ChangeMachineSetting(context.root, key, value);
        if (error != os::kErrorSuccess) {
            return Fail(context, "set " + key, error);
        }
    }
    return 0;
}

}  // namespace kyt::kythost
