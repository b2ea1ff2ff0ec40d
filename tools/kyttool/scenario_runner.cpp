/*
 * Reads a scenario line by line and passes each command to its handler, with one Session carrying
 * state between lines. A failing line is reported and the run goes on, so later lines act on
 * whatever earlier ones left.
 */
#include "tools/kyttool/scenario_runner.h"

#include <ostream>
#include <string>

#include "tools/kyttool/scenario_commands.h"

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

int RunLines(std::istream& in, const std::filesystem::path& baseDir, Io& io) {
    Session session(io.out, io.err, baseDir);
    if (!core::InitDriverState(&session.state, &session.kernel)) {
        io.err << "kyttool: the driver core could not start\n";
        return 1;
    }
    std::string text;
    // Blank and comment lines are counted too, so the reported number is the line's place in the
    // input.
    for (size_t number = 1; std::getline(in, text); ++number) {
        if (IsBlankOrComment(text))
            continue;
        std::string error;
        if (!RunLine(session, text, error)) {
            io.out << "error: line " << number << ": " << error << "\n";
        }
    }
    core::ReleaseAllTables(session.state);
    io.out.flush();
    return 0;
}

}  // namespace kyt::tool::scenario
