#include "tools/scenario/scenario_commands.h"

namespace kyt::tool::scenario {
namespace {

struct Entry {
    std::string_view name;
    Handler handler;
};

constexpr Entry kCommands[] = {
    {"message", RunMessage},   {"rules", RunRules},         {"prefix", RunPrefix},
    {"drivemap", RunDriveMap}, {"process", RunProcess},     {"exists", RunExists},
    {"clock", RunClock},       {"request", RunRequest},     {"launch", RunLaunch},
    {"drain", RunDrain},       {"settings", RunSettings},   {"ruleset", RunRuleSet},
    {"rule", RunRule},         {"sendrules", RunSendRules},
};

}  // namespace

Handler FindHandler(std::string_view command) {
    for (const Entry& entry : kCommands) {
        if (entry.name == command)
            return entry.handler;
    }
    return nullptr;
}

}  // namespace kyt::tool::scenario
