// kyttool check CONFIG OPERATION WINPATH [--process NAME] [--drive X:=DEVICE ...]:
// the driver core's answer for one request under CONFIG's rules. Exit 0 allowed (also
// when a task in audit mode records it), 3 refused, 2 bad input, 1 when the file cannot
// be read.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "admin/check.h"
#include "admin/task_path.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_tool.h"
#include "tools/kyttool/task_ops.h"

namespace kyt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kyttool check CONFIG OPERATION WINPATH [--process NAME] [--drive X:=DEVICE ...]\n"
    "  OPERATION: read, write, delete, exec, create or rename\n";
constexpr int kRefusedExit = 3;

struct CheckArgs {
    std::string config;
    std::string op;
    std::string path;
    std::string process = "w3wp.exe";
    std::vector<std::string> drives;
};

struct Question {
    std::string fileText;
    DeviceDriveMap drives;
    admin::CheckRequest request;
};

int Bad(Io& io, const std::string& reason) {
    io.err << "kyttool: " << reason << "\n" << kUsage;
    return 2;
}

// Options may stand anywhere among the three words. A repeated --process keeps the last name,
// while each --drive adds an entry. An option at the very end has no value, so it falls through to
// the "--" test and is refused.
bool Split(const Args& args, CheckArgs& c) {
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--process" || args[i] == "--drive") && i + 1 < args.size()) {
            (args[i] == "--process" ? c.process : c.drives.emplace_back()) = args[i + 1];
            ++i;
        } else if (args[i].rfind("--", 0) == 0) {
            return false;
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() != 3)
        return false;
    c.config = words[0];
    c.op = words[1];
    c.path = words[2];
    return true;
}

// The "=" must be at index 2, right after one character and a colon, and a device must follow:
// "d:=\Device\X" stores "D:" under the key "\Device\X".
bool AddDrive(const std::string& pair, DeviceDriveMap& map) {
    const size_t eq = pair.find('=');
    std::string drive;
    std::string device;
    if (eq != 2 || pair[1] != ':' || eq + 1 == pair.size() ||
        !Utf8To936(pair.substr(0, eq), drive) || !Utf8To936(pair.substr(eq + 1), device))
        return false;
    drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    map[device] = drive;
    return true;
}

// The path's own drive, when not given, as \Device\HarddiskVolumeN (A: is 1).
void DefaultDrive(const std::string& path, DeviceDriveMap& map) {
    const std::string drive = path.substr(0, 2);
    // The map is keyed by device, so a drive has to be looked for among the values.
    for (const auto& entry : map) {
        if (entry.second == drive)
            return;
    }
    map["\\Device\\HarddiskVolume" + std::to_string(drive[0] - 'A' + 1)] = drive;
}

// Returns 0 when q is complete, 2 for bad arguments and 1 for an unreadable file. The file is read
// last, so argument errors are reported without opening it.
int ParseQuestion(const Args& args, Question& q, Io& io) {
    CheckArgs c;
    if (!Split(args, c))
        return Bad(io, "CONFIG, OPERATION and WINPATH are needed");
    if (!admin::ParseCheckOp(c.op, q.request.op))
        return Bad(io, "unknown OPERATION '" + c.op + "'");
    std::string ansi;
    std::string reason;
    // ansi only receives the conversions, which test that code page 936 can hold the texts; the
    // request keeps the UTF-8 forms. An empty reason selects the code page message.
    if (!admin::NormaliseTaskPath(c.path, q.request.path, reason) ||
        !Utf8To936(q.request.path, ansi) || !Utf8To936(c.process, ansi) || c.process.empty())
        return Bad(io, reason.empty() ? "a path or name code page 936 cannot store" : reason);
    q.request.process = c.process;
    for (const std::string& pair : c.drives) {
        if (!AddDrive(pair, q.drives))
            return Bad(io, "bad drive '" + pair + "' (expected X:=DEVICE)");
    }
    // Comes after the given pairs, so that a --drive for the same letter is found and kept.
    DefaultDrive(q.request.path, q.drives);
    std::string bytes;
    if (!ReadHostFile(c.config, bytes, reason)) {
        io.err << "kyttool: " << reason << "\n";
        return 1;
    }
    // Without a zero byte find returns npos and substr keeps the whole text.
    q.fileText = bytes.substr(0, bytes.find('\0'));
    return 0;
}

// The first words: "refused", "allowed", or for a path only tasks in audit mode would
// refuse "would be recorded, not refused" (allowed: exit 0).
void Explain(const admin::CheckAnswer& a, std::ostream& out) {
    out << (a.refused ? "refused" : a.recordedOnly ? "would be recorded, not refused" : "allowed");
    if (!a.rulesSent) {
        out << ": the service would send no rules\n";
        return;
    }
    if (a.task == 0) {
        out << (a.refused ? ": by the driver's own checks, not a task\n" : ": no task covers it\n");
        return;
    }
    out << ": task " << a.task << " " << a.taskPath;
    if (!a.exception.empty())
        out << ", exception " << a.exception;
    out << "\n";
}

}  // namespace

int RunCheck(const Args& args, Io& io) {
    Question question;
    if (const int status = ParseQuestion(args, question, io); status != 0)
        return status;
    std::string reason;
    const admin::CheckAnswer answer =
        admin::Check(question.fileText, question.drives, question.request, reason);
    if (!answer.answered)
        return Fail(io, reason);
    Explain(answer, io.out);
    if (answer.taskCoversNamesakes)
        io.err << "kyttool: note: " << NamesakeNote("path " + answer.taskPath) << "\n";
    if (answer.exceptionCoversNamesakes)
        io.err << "kyttool: note: " << NamesakeNote("exception " + answer.exception) << "\n";
    if (FinishOutput(io) != 0)
        return 1;
    return answer.refused ? kRefusedExit : 0;
}

}  // namespace kyt::tool
