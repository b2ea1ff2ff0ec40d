// message, rules, prefix, drivemap, drain, settings and the rule-set lines.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>

#include "tools/scenario/scenario_commands.h"
#include "tools/scenario/scenario_format.h"
#include "tools/scenario/scenario_hex.h"
#include "tools/scenario/scenario_port.h"
#include "tools/scenario/scenario_text.h"

namespace kyt::tool::scenario {
namespace {

// A rules file is a 607,752-byte image; anything far larger is a mistake.
constexpr std::streamoff kMaxRulesFileBytes = 16 * 1024 * 1024;

bool SendAndPrintStatus(Session& session, int32_t command, const void* payload, size_t length,
                        std::string& error) {
    PortReply reply;
    if (!SendMessage(session, BuildMessage(command, payload, length), 0, reply, error)) {
        return false;
    }
    session.out << StatusText(reply.status) << "\n";
    return true;
}

bool OnePositional(const Line& line, const char* what, std::string& text, std::string& error) {
    LineArgs args;
    if (!CollectArgs(line, {}, 1, args, error))
        return false;
    if (args.positional.empty()) {
        error = std::string("missing ") + what;
        return false;
    }
    text = args.positional[0];
    return true;
}

// Errors name the file as the scenario wrote it.
bool ReadFileBytes(const std::filesystem::path& path, const std::string& name,
                   std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    std::ifstream file;
    if (std::filesystem::is_regular_file(path, ec)) {
        file.open(path, std::ios::binary | std::ios::ate);
    }
    if (!file.is_open()) {
        error = "cannot open rules file '" + name + "'";
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxRulesFileBytes) {
        error = "rules file '" + name + "' is larger than 16 MiB";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = "cannot read rules file '" + name + "'";
        return false;
    }
    return true;
}

bool AppendDriveRecord(const std::string& pair, std::vector<uint8_t>& payload, std::string& error) {
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) {
        error = "'" + pair + "' is not D:=DEVICE";
        return false;
    }
    const std::string drive = Utf8ToAnsi(pair.substr(0, equals));
    const std::string device = Utf8ToAnsi(pair.substr(equals + 1));
    wire::DriveMapRecord record{};
    // Both fields must keep their terminating zero.
    if (drive.size() >= sizeof record.driveName || device.size() >= sizeof record.devicePath) {
        error = "'" + pair + "' does not fit a drive map record (3 and 63 bytes)";
        return false;
    }
    std::memcpy(record.driveName, drive.data(), drive.size());
    std::memcpy(record.devicePath, device.data(), device.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    payload.insert(payload.end(), bytes, bytes + sizeof record);
    return true;
}

}  // namespace

bool RunMessage(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    uint32_t outputLength = 0;
    std::vector<uint8_t> input;
    if (!CollectArgs(line, {"out"}, SIZE_MAX, args, error) ||
        !ReadOutputLength(args, outputLength, error) ||
        !ParseHexGroups(args.positional, input, error)) {
        return false;
    }
    PortReply reply;
    if (!SendMessage(session, input, outputLength, reply, error))
        return false;
    session.out << StatusText(reply.status) << " returned " << reply.returned << "\n";
    if (reply.returned > 0) {
        session.out << "reply " << FormatHex(reply.output.data(), reply.returned) << "\n";
    }
    return true;
}

bool RunRules(Session& session, const Line& line, std::string& error) {
    std::string name;
    if (!OnePositional(line, "FILE", name, error))
        return false;
    const std::filesystem::path path = session.baseDir / std::filesystem::u8path(name);
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, name, bytes, error))
        return false;
    return SendAndPrintStatus(session, wire::CMD_LOAD_RULE_SET, bytes.data(), bytes.size(), error);
}

bool RunPrefix(Session& session, const Line& line, std::string& error) {
    std::string text;
    if (!OnePositional(line, "TEXT", text, error))
        return false;
    const std::string prefix = Utf8ToAnsi(text);
    return SendAndPrintStatus(session, wire::CMD_SET_GUARDED_PREFIX, prefix.data(), prefix.size(),
                              error);
}

bool RunDriveMap(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    if (!CollectArgs(line, {}, SIZE_MAX, args, error))
        return false;
    std::vector<uint8_t> payload;
    for (const std::string& pair : args.positional) {
        if (!AppendDriveRecord(pair, payload, error))
            return false;
    }
    return SendAndPrintStatus(session, wire::CMD_SET_DRIVE_MAP, payload.data(), payload.size(),
                              error);
}

bool RunDrain(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    uint32_t outputLength = 0;
    if (!CollectArgs(line, {"out"}, 0, args, error) ||
        !ReadOutputLength(args, outputLength, error)) {
        return false;
    }
    PortReply reply;
    const auto message = BuildMessage(wire::CMD_FETCH_RECORDS, nullptr, 0);
    if (!SendMessage(session, message, outputLength, reply, error))
        return false;
    // A well-formed fetch always succeeds; anything else must not pass unseen.
    if (reply.status != wire::kStatusSuccess)
        session.out << StatusText(reply.status) << "\n";
    session.out << "returned " << reply.returned << "\n";
    for (const std::string& record : RecordLines(reply.output.data(), reply.returned)) {
        session.out << record << "\n";
    }
    return true;
}

bool RunSettings(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    if (!CollectArgs(line, {}, 0, args, error))
        return false;
    core::CoreStatus status{};
    if (!session.machine.Status(status)) {
        session.halted = true;
        return false;
    }
    const size_t prefixLength = std::min<size_t>(status.prefixLength, sizeof status.prefix - 1);
    session.out << "protection=" << int{status.protectionEnabled}
                << " selfguard=" << int{status.selfGuardEnabled}
                << " recording=" << int{status.recordingEnabled}
                << " skipexplorer=" << int{status.skipExplorerRecords}
                << " rules=" << status.ruleCount
                << " prefix=" << AnsiToUtf8(std::string_view(status.prefix, prefixLength))
                << " drivemap=" << status.driveMapCount << " queued=" << status.queuedRecords
                << "\n";
    return true;
}

bool RunRuleSet(Session& session, const Line& line, std::string& error) {
    return session.ruleSet.Start(line, error);
}

bool RunRule(Session& session, const Line& line, std::string& error) {
    return session.ruleSet.AddRule(line, error);
}

bool RunSendRules(Session& session, const Line& line, std::string& error) {
    LineArgs args;
    if (!CollectArgs(line, {}, 0, args, error))
        return false;
    const wire::RuleSetImage* image = session.ruleSet.Image();
    if (!image) {
        error = "sendrules before any ruleset line";
        return false;
    }
    return SendAndPrintStatus(session, wire::CMD_LOAD_RULE_SET, image, sizeof *image, error);
}

}  // namespace kyt::tool::scenario
