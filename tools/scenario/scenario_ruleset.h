// Builds a RuleSetImage in memory from readable lines, so scenarios need no
// binary rules file:
//
//   ruleset [protection=N] [selfguard=N] [recording=N] [skipexplorer=N]
//       starts a fresh image: the four setting bytes (0..255, default 0), no rules;
//   rule path=TEXT [match=prefix|whole] [deny=KINDS] [allow=KINDS] [except=TEXT]...
//        [audit=0|1]
//       adds the next RuleEntry; KINDS is a comma list of read, modify, delete,
//       execute, create, rename or all; each except= adds one exception text;
//       audit=1 sets the audit byte (what the rule denies is recorded, not refused);
//   sendrules
//       sends the image as command 0 (see the command table).
//
// Texts are converted to code page 936 and must fit their fields: a path of at
// most 1024 bytes, exception texts of at most 128 bytes, at most 64 rules and 64
// exceptions per rule. Lines that break a limit are refused, not cut.
#pragma once

#include <memory>
#include <string>

#include "driver/core/wire.h"
#include "tools/scenario/scenario_line.h"

namespace kyt::tool::scenario {

class RuleSetBuilder {
  public:
    bool Start(const Line& line, std::string& error);
    bool AddRule(const Line& line, std::string& error);

    // Null until a ruleset line has started an image.
    const wire::RuleSetImage* Image() const { return image_.get(); }

  private:
    std::unique_ptr<wire::RuleSetImage> image_;
};

}  // namespace kyt::tool::scenario
