// One run of `kyttool scenario`: a fresh driver core, the fake kernel under it
// and what earlier lines have set up.
#pragma once

#include <filesystem>
#include <ostream>

#include "driver/core/core.h"
#include "tools/kyttool/scenario_kernel.h"
#include "tools/kyttool/scenario_ruleset.h"

namespace kyt::tool::scenario {

struct Session {
    Session(std::ostream& output, std::ostream& traces, std::filesystem::path folder)
        : out(output), kernel(traces), baseDir(std::move(folder)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::ostream& out;
    ScenarioKernel kernel;
    core::DriverState state{};
    RuleSetBuilder ruleSet;
    std::filesystem::path baseDir;  // where relative `rules FILE` paths start
};

}  // namespace kyt::tool::scenario
