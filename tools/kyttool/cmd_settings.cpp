// kyttool settings CONFIG [--all | NAME=0|1 ...]: prints System, AutoLog, SysLog and
// ProtSelf, one NAME=0|1 line each (--all adds JsonLog, the service's own switch, after
// them), or sets the switches given (JsonLog among them) and rewrites the file.
#include <ostream>
#include <string>

#include "admin/settings.h"
#include "common/config/config_document.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_edit.h"
#include "tools/kyttool/config_tool.h"

namespace kyt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kyttool settings CONFIG [--all | [System=0|1] [AutoLog=0|1] [SysLog=0|1] "
    "[ProtSelf=0|1] [JsonLog=0|1]]\n";

// The four the command has always printed come first in admin::kSwitches.
constexpr std::size_t kPrintedWithoutAll = 4;

// Compares the word with both full forms of each switch, so the case must match and a value such
// as "AutoLog=2" is refused. The last character then tells on from off.
bool ApplySetting(const std::string& word, ConfigDocument& document) {
    for (admin::Switch s : admin::kSwitches) {
        const std::string name(admin::SwitchName(s));
        if (word == name + "=0" || word == name + "=1") {
            admin::SetSwitch(document, s, word.back() == '1');
            return true;
        }
    }
    return false;
}

void Print(const ConfigDocument& document, bool all, std::ostream& out) {
    const std::size_t count = all ? admin::kSwitches.size() : kPrintedWithoutAll;
    for (std::size_t i = 0; i < count; ++i) {
        const admin::Switch s = admin::kSwitches[i];
        out << admin::SwitchName(s) << "=" << (admin::SwitchOn(document, s) ? "1" : "0") << "\n";
    }
}

}  // namespace

int RunSettings(const Args& args, Io& io) {
    if (args.empty() || args[0].empty() || args[0].rfind("--", 0) == 0) {
        io.err << kUsage;
        return 2;
    }
    const bool all = args.size() == 2 && args[1] == "--all";
    ConfigDocument document;
    if (!LoadDocument(args[0], io, document))
        return 1;
    if (args.size() == 1 || all) {
        Print(document, all, io.out);
        return FinishOutput(io);
    }
    for (size_t i = 1; i < args.size(); ++i) {
        if (!ApplySetting(args[i], document)) {
            io.err << "kyttool: bad setting '" << args[i] << "'\n" << kUsage;
            return 2;
        }
    }
    return SaveDocument(args[0], document, io) ? 0 : 1;
}

}  // namespace kyt::tool
