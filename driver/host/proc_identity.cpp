// /proc reading for the host driver's process facts.
#include "driver/host/proc_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kyt::hostdrv {
namespace {

// Small /proc files in one read; the kernel makes them whole on the first.
std::optional<std::string> ReadSmall(const char* path, std::size_t limit) {
    // O_CLOEXEC keeps the descriptor out of a program that another thread may exec between this
    // open and the close below.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text(limit, '\0');
    // Bytes past the limit are cut off without a sign, so a caller picks a limit that covers the
    // lines it needs. An empty file gives an empty string, not nullopt.
    ssize_t got = read(fd, text.data(), text.size());
    close(fd);
    if (got < 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// status escapes "\n" and "\\" in a name with a backslash.
std::string UnescapeName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) {
            // Stepping past the backslash consumes the pair together: two backslashes followed by
            // n give one backslash and an n, not a line end. A lone backslash at the very end is
            // kept as it is.
            ++i;
            out += name[i] == 'n' ? '\n' : name[i];
        } else {
            out += name[i];
        }
    }
    return out;
}

// A missing key and a blank value both come back empty, so the callers check the key first. The
// result is a view into the caller's text and lives no longer than that.
std::string_view FieldValue(std::string_view line, std::string_view key) {
    if (line.substr(0, key.size()) != key) {
        return {};
    }
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) {
        line.remove_prefix(1);
    }
    return line;
}

}  // namespace

std::optional<StatusFacts> ParseProcStatus(std::string_view text) {
    StatusFacts facts;
    bool haveTgid = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line end has end == npos; dropping the whole rest then ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.substr(0, 5) == "Name:") {
            facts.name = UnescapeName(FieldValue(line, "Name:"));
        } else if (line.substr(0, 5) == "Tgid:") {
            std::string_view value = FieldValue(line, "Tgid:");
            long tgid = 0;
            for (char c : value) {
                // One character that is not a digit refuses the whole text: "Tgid:\t12a" gives
                // nullopt, not 12.
                if (c < '0' || c > '9' || tgid > 0x3FFFFFFF) {
                    return std::nullopt;
                }
                tgid = tgid * 10 + (c - '0');
            }
            if (value.empty() || tgid <= 0) {
                return std::nullopt;
            }
            facts.tgid = static_cast<pid_t>(tgid);
            haveTgid = true;
            break;  // Name comes first; nothing after Tgid is needed
        }
    }
    // A text cut off before its Tgid line is refused even when a name was found.
    if (!haveTgid) {
        return std::nullopt;
    }
    return facts;
}

// Takes the second number of the line: for "Uid:\t1000\t0\t1000\t1000" the rest is cut at index 4,
// the tab is skipped and the result is 0.
std::optional<uid_t> ParseEffectiveUid(std::string_view text) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.substr(0, 4) != "Uid:") {
            continue;
        }
        std::string_view rest = FieldValue(line, "Uid:");
        // With a single number find_first_of gives npos, on which substr would throw; min turns it
        // into the size, so the rest is empty and the digit count below refuses the line.
        rest = rest.substr(std::min(rest.find_first_of("\t "), rest.size()));  // past the real uid
        while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' ')) {
            rest.remove_prefix(1);
        }
        unsigned long long uid = 0;
        std::size_t digits = 0;
        for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
            uid = uid * 10 + static_cast<unsigned>(rest[digits] - '0');
            // Testing after each digit keeps the 64-bit sum from wrapping: 4294967295 passes,
            // 4294967296 is refused.
            if (uid > 0xFFFFFFFFull) {
                return std::nullopt;
            }
        }
        if (digits == 0) {
            return std::nullopt;
        }
        return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> ReadEffectiveUid(pid_t task) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(task));
    // The Uid line stands below Tgid, hence a larger limit than ReadCallerIdentity uses.
    std::optional<std::string> status = ReadSmall(path, 4096);
    return status ? ParseEffectiveUid(*status) : std::nullopt;
}

std::string TrimComm(std::string_view text) {
    // Only one line end goes: a name that itself ends in one, read as "a\n\n", stays "a\n".
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::optional<CallerIdentity> ReadCallerIdentity(pid_t tid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(tid));
    // Name, Umask, State and Tgid are the first lines.
    std::optional<std::string> status = ReadSmall(path, 256);
    std::optional<StatusFacts> facts = status ? ParseProcStatus(*status) : std::nullopt;
    if (!facts) {
        return std::nullopt;
    }
    // For the leader, the Name line already is the process's name, which saves the second read.
    if (facts->tgid == tid) {
        return CallerIdentity{facts->tgid, std::move(facts->name)};
    }
    // Another thread may have renamed itself; the process's name is its leader's.
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(facts->tgid));
    // Unlike status, comm is not escaped, so the text goes to TrimComm and not through
    // UnescapeName.
    std::optional<std::string> comm = ReadSmall(path, 64);
    // The process can end between the two reads; the caller then gets nullopt rather than an
    // identity with an empty name.
    if (!comm) {
        return std::nullopt;
    }
    return CallerIdentity{facts->tgid, TrimComm(*comm)};
}

std::optional<std::string> ReadExecutablePath(pid_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
    std::string target(4096, '\0');
    ssize_t n = readlink(path, target.data(), target.size());
    // readlink cuts a long target silently and adds no terminator, so a full buffer counts as cut:
    // at most 4095 bytes are accepted. For a removed program the kernel appends " (deleted)",
    // which is passed on unchanged.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(n));
    return target;
}

}  // namespace kyt::hostdrv
