// process, exists, clock, request and launch: the machine around the core.
#include <ostream>

#include "tools/scenario/scenario_args.h"
#include "tools/scenario/scenario_commands.h"
#include "tools/scenario/scenario_text.h"

namespace kyt::tool::scenario {
namespace {

constexpr uint64_t kMaxProcessId = UINT32_MAX;

bool ReadProcessId(const LineArgs& args, std::string_view key, uint32_t& id, std::string& error) {
    uint64_t value = 0;
    if (!ReadDecimal(args, key, kMaxProcessId, value, error))
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

bool ReadClockField(std::string_view text, uint64_t max, uint16_t& field) {
    uint64_t value = 0;
    if (!ParseDecimal(text, max, value))
        return false;
    field = static_cast<uint16_t>(value);
    return true;
}

bool ParseClock(std::string_view text, core::TimeOfDay& time) {
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    return ReadClockField(text.substr(0, first), 23, time.hour) &&
           ReadClockField(text.substr(first + 1, second - first - 1), 59, time.minute) &&
           ReadClockField(text.substr(second + 1), 59, time.second);
}

bool ReadParameter(const LineArgs& args, uint32_t& parameter, std::string& error) {
    if (args.Has("options") && args.Has("class")) {
        error = "options= and class= cannot both be given";
        return false;
    }
    if (args.Has("options") && !ParseHex32(args.Get("options"), parameter)) {
        error = "options=" + args.Get("options") + " is not 0x and one to eight hex digits";
        return false;
    }
    uint64_t value = 0;
    if (args.Has("class")) {
        if (!ReadDecimal(args, "class", UINT32_MAX, value, error))
            return false;
        parameter = static_cast<uint32_t>(value);
    }
    return true;
}

bool ReadFileObjectFlag(const LineArgs& args, bool& valid, std::string& error) {
    valid = true;
    for (const std::string& word : args.positional) {
        if (word != "nofileobject") {
            const size_t equals = word.find('=');
            error = equals == std::string::npos ? "unexpected word '" + word + "'"
                                                : "unknown key '" + word.substr(0, equals) + "'";
            return false;
        }
        valid = false;
    }
    return true;
}

bool ParseRequest(const Line& line, RequestSpec& request, std::string& error) {
    LineArgs args;
    uint64_t major = 0;
    if (!CollectArgs(line, {"major", "options", "class", "path", "pid", "target"}, 1, args,
                     error) ||
        !RequireKeys(args, {"major", "path", "pid"}, error) ||
        !ReadDecimal(args, "major", 255, major, error) ||
        !ReadProcessId(args, "pid", request.processId, error) ||
        !ReadParameter(args, request.parameter, error) ||
        !ReadFileObjectFlag(args, request.fileObjectValid, error)) {
        return false;
    }
    request.path = Utf8ToAnsi(args.Get("path"));
    if (request.path.size() > INT32_MAX) {
        error = "path too long";
        return false;
    }
    request.majorFunction = static_cast<uint8_t>(major);
    if (args.Has("target")) {
        request.target = Utf8ToUtf16(args.Get("target"));
        request.targetPresent = true;
    }
    return true;
}

}  // namespace

bool RunProcess(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    uint64_t pid = 0;
    uint64_t admin = 1;
    if (!CollectArgs(line, {"admin"}, 3, args, error))
        return false;
    if (args.Has("admin") && !ReadDecimal(args, "admin", 1, admin, error))
        return false;
    if (args.positional.size() != 3) {
        error = "process takes PID NAME IMAGE";
        return false;
    }
    if (!ParseDecimal(args.positional[0], kMaxProcessId, pid)) {
        error = "PID '" + args.positional[0] + "' is not a decimal number up to 4294967295";
        return false;
    }
    ProcessSpec process;
    process.shortName = Utf8ToAnsi(args.positional[1]);
    process.imagePath = Utf8ToUtf16(args.positional[2]);
    process.administrator = admin == 1;
    session.machine.AddProcess(static_cast<uint32_t>(pid), process);
    return true;
}

bool RunExists(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    if (!CollectArgs(line, {}, 1, args, error))
        return false;
    if (args.positional.empty()) {
        error = "missing PATH";
        return false;
    }
    session.machine.AddExistingFile(Utf8ToAnsi(args.positional[0]));
    return true;
}

bool RunClock(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    if (!CollectArgs(line, {}, 1, args, error))
        return false;
    core::TimeOfDay time{};
    if (args.positional.empty() || !ParseClock(args.positional[0], time)) {
        error = "clock takes H:M:S (0-23, 0-59, 0-59)";
        return false;
    }
    session.machine.SetTime(time);
    return true;
}

bool RunRequest(Session& session, const Line& line, std::string& error) {
    RequestSpec request;
    if (!ParseRequest(line, request, error))
        return false;
    bool denied = false;
    if (!session.machine.Request(request, denied)) {
        session.halted = true;
        return false;
    }
    session.out << (denied ? "deny" : "pass") << "\n";
    return true;
}

bool RunLaunch(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    uint32_t parent = 0;
    uint32_t pid = 0;
    uint32_t creator = 0;
    uint64_t create = 0;
    if (!CollectArgs(line, {"parent", "pid", "create", "creator"}, 0, args, error) ||
        !RequireKeys(args, {"parent", "pid", "create", "creator"}, error) ||
        !ReadProcessId(args, "parent", parent, error) || !ReadProcessId(args, "pid", pid, error) ||
        !ReadProcessId(args, "creator", creator, error) ||
        !ReadDecimal(args, "create", 1, create, error)) {
        return false;
    }
    // The notification runs on the creator's thread: it is the current process.
    bool terminated = false;
    int32_t exitStatus = 0;
    if (!session.machine.Launch(LaunchSpec{parent, pid, creator, create == 1}, terminated,
                                exitStatus)) {
        session.halted = true;
        return false;
    }
    if (terminated) {
        session.out << "terminated " << exitStatus << "\n";
    } else {
        session.out << "run\n";
    }
    return true;
}

}  // namespace kyt::tool::scenario
