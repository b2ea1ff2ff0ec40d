// kyttool settings CONFIG [System=0|1] [AutoLog=0|1] [SysLog=0|1] [ProtSelf=0|1]
//                         [JsonLog=0|1]:
// prints the switches, one NAME=0|1 line each, or sets the ones given and rewrites the file.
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
    "usage: kyttool settings CONFIG [System=0|1] [AutoLog=0|1] [SysLog=0|1] [ProtSelf=0|1] "
    "[JsonLog=0|1]\n";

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

void Print(const ConfigDocument& document, std::ostream& out) {
    for (admin::Switch s : admin::kSwitches)
        out << admin::SwitchName(s) << "=" << (admin::SwitchOn(document, s) ? "1" : "0") << "\n";
}

}  // namespace

int RunSettings(const Args& args, Io& io) {
    if (args.empty() || args[0].empty() || args[0].rfind("--", 0) == 0) {
        io.err << kUsage;
        return 2;
    }
    ConfigDocument document;
    if (!LoadDocument(args[0], io, document))
        return 1;
    if (args.size() == 1) {
        Print(document, io.out);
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
