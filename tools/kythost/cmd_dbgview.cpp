// kythost dbgview [--follow]: the debugger channel, one line per OutputDebugString call:
//   TIME  PID  PROGRAM  A|W  TEXT
// TEXT shows line ends, tabs and control bytes as "\r", "\n", "\t", "\xHH" (one_line.h), so
// a DebugTrace line shows its "\r\n" and every call stays one line. --follow goes on
// printing new calls.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <thread>

#include "platform/host/debug_channel.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/one_line.h"

namespace kyt::kythost {
namespace {

constexpr auto kFollowPoll = std::chrono::milliseconds(200);

std::string FormatLine(const os::host::DebugRecord& record) {
    char head[96];
    std::snprintf(head, sizeof head, "%-23s  %6ld  ", record.time.c_str(), record.pid);
    std::string line = head;
    line += record.program;
    if (record.program.size() < 16) {
        line.append(16 - record.program.size(), ' ');
    }
    line += record.wide ? "  W  " : "  A  ";
    line += OneLine(record.text);
    return line;
}

// Reads what was appended since `offset`; complete lines are printed, a partial last line
// waits in `pending`. A channel that shrank was replaced: it is read again from the start.
void PrintNew(const std::string& path, std::uint64_t& offset, std::string& pending,
              std::ostream& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return;
    }
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size < offset) {
        offset = 0;
        pending.clear();
    }
    in.seekg(static_cast<std::streamoff>(offset));
    std::string chunk(static_cast<std::size_t>(size - offset), '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.resize(static_cast<std::size_t>(in.gcount()));
    offset += chunk.size();
    pending += chunk;
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        os::host::DebugRecord record;
        if (os::host::ParseDebugRecord(std::string_view(pending).substr(start, end - start),
                                       record)) {
            out << FormatLine(record) << "\n";
        }
    }
    pending.erase(0, start);
    out.flush();
}

}  // namespace

int RunDbgView(const Args& args, Context& context) {
    const bool follow = args.size() == 1 && args[0] == "--follow";
    if (!args.empty() && !follow) {
        return UsageError(context, "dbgview [--follow]");
    }
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "dbgview", machine)) {
        return 1;
    }
    const std::string path = machine->DebugChannelPath();
    std::uint64_t offset = 0;
    std::string pending;
    PrintNew(path, offset, pending, context.io.out);
    while (follow) {
        std::this_thread::sleep_for(kFollowPoll);
        PrintNew(path, offset, pending, context.io.out);
    }
    return 0;
}

}  // namespace kyt::kythost
