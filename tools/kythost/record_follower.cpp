/*
 * Prints the lines of a growing record file, once or for as long as the process runs.
 * RunRecordCommand checks the arguments, loads the machine and calls ReadNew, at once and then
 * after each pause when following. ReadNew settles which file the name stands for, and Drain reads
 * on from the stored offset and hands over whole lines.
 */
#include "tools/kythost/record_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <thread>

namespace kyt::kythost {
namespace {

constexpr auto kFollowPoll = std::chrono::milliseconds(200);

}  // namespace

void RecordFollower::ReadNew(const std::string& path, const LineHandler& onLine) {
    struct stat named {};
    const bool present = stat(path.c_str(), &named) == 0;
    struct stat held {};
    // Another device or inode means the name now belongs to a new file, while the held descriptor
    // still reads the old one. Draining must precede Close, which forgets offset and partial line.
    if (fd_ >= 0 && fstat(fd_, &held) == 0 && present &&
        (held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
        Drain(onLine);  // the rest of the old file
        Close();
    }
    if (fd_ < 0 && present) {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // A file of 120 bytes after 500 were read has been cut, so the partial line's end will never
    // come.
    if (fd_ >= 0 && fstat(fd_, &held) == 0 && static_cast<std::uint64_t>(held.st_size) < offset_) {
        offset_ = 0;
        pending_.clear();
    }
    Drain(onLine);
}

void RecordFollower::Close() {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = -1;
    offset_ = 0;
    pending_.clear();
}

void RecordFollower::Drain(const LineHandler& onLine) {
    if (fd_ < 0) {
        return;
    }
    char buffer[65536];
    ssize_t got;
    while ((got = pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset_))) > 0) {
        pending_.append(buffer, static_cast<std::size_t>(got));
        offset_ += static_cast<std::uint64_t>(got);
    }
    // With "a\nb\nc" pending, "a" and "b" are handed over and "c" waits for its line end.
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        onLine(std::string_view(pending_).substr(start, end - start));
    }
    pending_.erase(0, start);
}

int RunRecordCommand(const Args& args, Context& context, const std::string& name,
                     const std::function<std::string(const os::host::Machine&)>& path,
                     const std::function<bool(std::string_view, std::string&)>& format) {
    const bool follow = args.size() == 1 && args[0] == "--follow";
    if (!args.empty() && !follow) {
        return UsageError(context, name + " [--follow]");
    }
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, name, machine)) {
        return 1;
    }
    const std::string file = path(*machine);
    std::ostream& out = context.io.out;
    const auto print = [&out, &format](std::string_view line) {
        std::string shown;
        if (format(line, shown)) {
            out << shown << "\n";
        }
    };
    RecordFollower at;
    at.ReadNew(file, print);
    out.flush();
    // Following has no exit of its own; a signal ends it.
    while (follow) {
        std::this_thread::sleep_for(kFollowPoll);
        at.ReadNew(file, print);
        out.flush();
    }
    return 0;
}

}  // namespace kyt::kythost
