/*
 * Keeps debugger output as escaped, tab-separated lines in a shared file and reads them back.
 * AppendDebugRecord formats the record before it opens the file, then locks, writes and lets close
 * drop the lock. ReadDebugChannel takes no lock; it hands complete lines to ParseDebugRecord,
 * which splits at raw tabs first and unescapes after. The field order in FormatDebugRecord and the
 * indexes in ParseDebugRecord must change together.
 */
#include "platform/host/debug_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace kyt::os::host {
namespace {

// Escaping the backslash itself keeps the result reversible: a backslash followed by the letter n
// becomes "\\n", while a real line end becomes "\n".
void AppendField(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Clears `out` first and may leave a decoded prefix there when it returns false.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) {
            return false;
        }
        char c = text[i];
        if (c == 'x') {
            int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            // A bad first digit makes lo negative too, so the one test below covers both digits.
            int lo = hi >= 0 ? HexValue(text[i + 2]) : -1;
            if (lo < 0) {
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '\\' || c == 'r' || c == 'n' || c == 't') {
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : '\\';
        } else {
            return false;
        }
    }
    return true;
}

// Splits at tabs into exactly `count` fields, the last taking the rest.
bool Fields(std::string_view line, std::size_t count, std::vector<std::string_view>& fields) {
    fields.clear();
    while (fields.size() + 1 < count) {
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return false;
        }
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return true;
}

}  // namespace

// The time goes in unescaped, so it must hold no tab or line end.
std::string FormatDebugRecord(const DebugRecord& record) {
    std::string line = record.time + "\t" + std::to_string(record.pid) + "\t";
    AppendField(line, record.program);
    line += record.wide ? "\tW\t" : "\tA\t";
    AppendField(line, record.text);
    line += '\n';
    return line;
}

// Accepts the line with or without its line end. On false, `record` may already be partly
// overwritten.
bool ParseDebugRecord(std::string_view line, DebugRecord& record) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    std::vector<std::string_view> f;
    if (!Fields(line, 5, f) || (f[3] != "A" && f[3] != "W")) {
        return false;
    }
    char* end = nullptr;
    std::string pid(f[1]);
    record.pid = std::strtol(pid.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "12x" leaves end on the x; an empty
    // field leaves it on the terminator and needs its own test.
    if (pid.empty() || *end != '\0') {
        return false;
    }
    record.time = std::string(f[0]);
    record.wide = f[3] == "W";
    return Unescape(f[2], record.program) && Unescape(f[4], record.text);
}

bool AppendDebugRecord(const std::string& channelPath, const DebugRecord& record) {
    std::string line = FormatDebugRecord(record);
    int fd = ::open(channelPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // Zero start and length cover the file to its end however far it grows, and an
    // open-file-description lock needs l_pid to be 0.
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int locked;
    do {
        locked = ::fcntl(fd, F_OFD_SETLKW, &lock);  // whole file, released by close
    } while (locked != 0 && errno == EINTR);
    std::size_t done = 0;
    while (done < line.size()) {
        // write may take only part of the line: after 60 of 100 bytes the next call sends the
        // other 40 from offset 60.
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == line.size();
}

std::vector<DebugRecord> ReadDebugChannel(const std::string& channelPath) {
    std::vector<DebugRecord> records;
    std::ifstream in(channelPath, std::ios::binary);
    std::string line;
    DebugRecord record;
    while (std::getline(in, line)) {
        // A last line without its line end is a record still being written.
        if (!in.eof() && ParseDebugRecord(line, record)) {
            // A successful parse sets every field, so nothing of an earlier line survives in the
            // reused record.
            records.push_back(record);
        }
    }
    return records;
}

}  // namespace kyt::os::host
