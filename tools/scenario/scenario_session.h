// One run of a scenario: the machine it drives and what earlier lines set up.
#pragma once

#include <filesystem>
#include <ostream>

#include "tools/scenario/scenario_machine.h"
#include "tools/scenario/scenario_ruleset.h"

namespace kyt::tool::scenario {

struct Session {
    Session(std::ostream& output, Machine& target, std::filesystem::path folder)
        : out(output), machine(target), baseDir(std::move(folder)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::ostream& out;
    Machine& machine;
    RuleSetBuilder ruleSet;
    std::filesystem::path baseDir;  // where relative `rules FILE` paths start
    bool halted = false;            // the machine broke: the run stops
};

}  // namespace kyt::tool::scenario
