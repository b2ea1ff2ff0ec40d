#include "tools/scenario/scenario_runner.h"

#include <ostream>
#include <string>

#include "tools/scenario/scenario_commands.h"

namespace kyt::tool::scenario {
namespace {

bool RunLine(Session& session, const std::string& text, std::string& error) {
    Line line;
    if (!SplitLine(text, line, error))
        return false;
    const Handler handler = FindHandler(line.command);
    if (!handler) {
        error = "unknown command '" + line.command + "'";
        return false;
    }
    return handler(session, line, error);
}

}  // namespace

int RunLines(std::istream& in, const std::filesystem::path& baseDir, std::ostream& out,
             std::ostream& err, Machine& machine, const char* program) {
    if (!machine.Start()) {
        err << program << ": " << machine.Failure() << "\n";
        return 1;
    }
    Session session(out, machine, baseDir);
    std::string text;
    for (size_t number = 1; std::getline(in, text); ++number) {
        if (IsBlankOrComment(text))
            continue;
        std::string error;
        if (RunLine(session, text, error))
            continue;
        if (session.halted) {
            out.flush();
            err << program << ": line " << number << ": " << machine.Failure() << "\n";
            return 1;
        }
        out << "error: line " << number << ": " << error << "\n";
    }
    const bool finished = machine.Finish();
    out.flush();
    if (!finished) {
        err << program << ": " << machine.Failure() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace kyt::tool::scenario
