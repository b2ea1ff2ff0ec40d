// The commands of a scenario line. Each handler prints its result to
// session.out, or returns false with the reason in error (printed by the
// runner as an `error:` line).
#pragma once

#include <string>
#include <string_view>

#include "tools/scenario/scenario_line.h"
#include "tools/scenario/scenario_session.h"

namespace kyt::tool::scenario {

using Handler = bool (*)(Session& session, const Line& line, std::string& error);

// Null for an unknown command word.
Handler FindHandler(std::string_view command);

// Port commands (scenario_port_commands.cpp).
bool RunMessage(Session& session, const Line& line, std::string& error);
bool RunRules(Session& session, const Line& line, std::string& error);
bool RunPrefix(Session& session, const Line& line, std::string& error);
bool RunDriveMap(Session& session, const Line& line, std::string& error);
bool RunDrain(Session& session, const Line& line, std::string& error);
bool RunSettings(Session& session, const Line& line, std::string& error);
bool RunRuleSet(Session& session, const Line& line, std::string& error);
bool RunRule(Session& session, const Line& line, std::string& error);
bool RunSendRules(Session& session, const Line& line, std::string& error);

// The machine around the core (scenario_machine_commands.cpp).
bool RunProcess(Session& session, const Line& line, std::string& error);
bool RunExists(Session& session, const Line& line, std::string& error);
bool RunClock(Session& session, const Line& line, std::string& error);
bool RunRequest(Session& session, const Line& line, std::string& error);
bool RunLaunch(Session& session, const Line& line, std::string& error);

}  // namespace kyt::tool::scenario
