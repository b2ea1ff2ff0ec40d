// A fresh driver core loaded as the service loads it, asked one question the way the
// kernel layer would ask it (kyttool check).
#pragma once

#include <string>

#include "driver/core/explain.h"
#include "service/device_path.h"

namespace kyt::tool {

enum class CheckOp { Read, Write, Delete, Exec, Create, Rename };

// "read" .. "rename"; false for another word.
bool ParseCheckOp(const std::string& word, CheckOp& op);

struct CheckQuestion {
    std::string fileText;   // config.db's text up to its first zero byte
    DeviceDriveMap drives;  // the service's drive map
    CheckOp op = CheckOp::Read;
    std::string ansiPath;  // WINPATH in code page 936, drive form
    std::string process;   // short name of the asking program, code page 936
};

struct CheckAnswer {
    bool rulesSent = false;  // the service would send a rule set
    bool refused = false;
    core::RuleExplanation why{false, -1, -1};
    std::string devicePath;
};

// False with a reason when the core could not be started or loaded.
bool AskCore(const CheckQuestion& question, CheckAnswer& answer, std::string& reason);

}  // namespace kyt::tool
