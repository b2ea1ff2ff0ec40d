// "Would this be refused?": a fresh driver core loaded with the rule set the service
// would send for a config.db, asked one question the way the kernel layer asks it, with
// the task and exception that decide.
#pragma once

#include <cstddef>
#include <string>

#include "driver/core/explain.h"
#include "service/device_path.h"

namespace kyt::admin {

enum class CheckOp { Read, Write, Delete, Exec, Create, Rename };

// "read", "write", "delete", "exec", "create", "rename"; false for another word.
bool ParseCheckOp(const std::string& word, CheckOp& op);

// Texts UTF-8.
struct CheckRequest {
    std::string path;  // drive form, normalised here as tasks are
    CheckOp op = CheckOp::Read;
    std::string process;  // short name of the asking program, "w3wp.exe"
    // The installation folder the driver guards under ProtSelf, drive form; empty: one
    // that no asked path lies in.
    std::string productFolder;
};

struct CheckAnswer {
    bool answered = false;   // false: see the reason
    bool rulesSent = false;  // the service would send a rule set for this file
    bool refused = false;
    // Not refused, and recorded as "未拦截": only tasks in audit mode would refuse it.
    bool recordedOnly = false;
    core::RuleExplanation why{core::RuleVerdict::kAllow, -1, -1};
    std::string devicePath;  // code page 936, as the driver sees the path
    size_t task = 0;         // the deciding task's number in the file (from 1), 0 for none
    std::string taskPath;    // its MainPath, UTF-8
    std::string exception;   // the deciding exception, UTF-8; empty for none
    // The deciding path or exception lacks its closing "\" and so also covers names
    // that merely begin the same way (see task_places.h).
    bool taskCoversNamesakes = false;
    bool exceptionCoversNamesakes = false;
};

// `configText`: config.db's stored text. The reason tells why nothing was answered.
CheckAnswer Check(const std::string& configText, const DeviceDriveMap& drives,
                  const CheckRequest& request, std::string& reason);

// The drive map as the service builds it at its start.
DeviceDriveMap MachineDriveMap();

}  // namespace kyt::admin
