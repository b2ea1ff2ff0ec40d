// kythost dbgview [--follow]: the debugger channel, one line per OutputDebugString call:
//   TIME  PID  PROGRAM  A|W  TEXT
// TEXT shows line ends, tabs and control bytes as "\r", "\n", "\t", "\xHH" (one_line.h), so
// a DebugTrace line shows its "\r\n" and every call stays one line. --follow goes on
// printing new calls.
#include <cstdio>

#include "platform/host/debug/debug_channel.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/one_line.h"
#include "tools/kythost/record_follower.h"

namespace kyt::kythost {
namespace {

bool FormatLine(std::string_view text, std::string& line) {
    os::host::DebugRecord record;
    if (!os::host::ParseDebugRecord(text, record)) {
        return false;
    }
    char head[96];
    std::snprintf(head, sizeof head, "%-23s  %6ld  ", record.time.c_str(), record.pid);
    line = head;
    line += record.program;
    if (record.program.size() < 16) {
        line.append(16 - record.program.size(), ' ');
    }
    line += record.wide ? "  W  " : "  A  ";
    line += OneLine(record.text);
    return true;
}

}  // namespace

int RunDbgView(const Args& args, Context& context) {
    return RunRecordCommand(
        args, context, "dbgview",
        [](const os::host::Machine& machine) { return machine.DebugChannelPath(); }, FormatLine);
}

}  // namespace kyt::kythost
