// kythost dbgview [--follow]: the debugger channel, one line per OutputDebugString call:
//   TIME  PID  PROGRAM  A|W  TEXT
// TEXT shows line ends, tabs and control bytes as "\r", "\n", "\t", "\xHH" (one_line.h), so
// a DebugTrace line shows its "\r\n" and every call stays one line. --follow goes on
// printing new calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "platform/host/debug/debug_channel.h"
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

// Where the reading of the channel stands: the file being read, held open so that a new
// channel made under the name never gets its inode; the bytes read of it; a partial last
// line waiting for its end.
class Position {
  public:
    Position() = default;
    Position(const Position&) = delete;
    Position& operator=(const Position&) = delete;
    ~Position() { Close(); }

    // Prints the complete lines appended to the channel since the last call. A channel
    // made again (removed, replaced) or cut short is read from its start, once what was
    // left in the old one has been printed.
    void PrintNew(const std::string& path, std::ostream& out) {
        struct stat named {};
        const bool present = stat(path.c_str(), &named) == 0;
        struct stat held {};
        if (fd_ >= 0 && fstat(fd_, &held) == 0 && present &&
            (held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
            Print(out);  // the rest of the old channel
            Close();
        }
        if (fd_ < 0 && present) {
            fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd_ >= 0 && fstat(fd_, &held) == 0 &&
            static_cast<std::uint64_t>(held.st_size) < offset_) {
            offset_ = 0;
            pending_.clear();
        }
        Print(out);
    }

  private:
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
        offset_ = 0;
        pending_.clear();
    }

    void Print(std::ostream& out) {
        if (fd_ < 0) {
            return;
        }
        char buffer[65536];
        ssize_t got;
        while ((got = pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset_))) > 0) {
            pending_.append(buffer, static_cast<std::size_t>(got));
            offset_ += static_cast<std::uint64_t>(got);
        }
        std::size_t start = 0;
        for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            os::host::DebugRecord record;
            if (os::host::ParseDebugRecord(std::string_view(pending_).substr(start, end - start),
                                           record)) {
                out << FormatLine(record) << "\n";
            }
        }
        pending_.erase(0, start);
        out.flush();
    }

    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::string pending_;
};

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
    Position at;
    at.PrintNew(path, context.io.out);
    while (follow) {
        std::this_thread::sleep_for(kFollowPoll);
        at.PrintNew(path, context.io.out);
    }
    return 0;
}

}  // namespace kyt::kythost
