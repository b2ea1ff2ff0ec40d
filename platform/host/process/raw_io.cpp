/*
 * Turns numbers into decimal text and back, builds strings in fixed buffers, and reads and
 * replaces small files, with all memory supplied by the caller or on the stack. Append and
 * AppendDecimal move *used forward and ParseDecimal moves *text; on failure these cursors stay
 * where they were, so calls can be chained and stopped at the first false.
 */
#include "platform/host/process/raw_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/base/fd_io.h"

namespace kyt::host::raw {

size_t FormatDecimal(char* dst, uint64_t value) {
    char digits[20];
    size_t count = 0;
    // The loop runs at least once, so 0 gives "0". Digits come out lowest first: 120 is stored as
    // 0, 2, 1 and reversed below.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i) {
        dst[i] = digits[count - 1 - i];
    }
    return count;
}

bool Append(char* dst, size_t capacity, size_t* used, const char* src) {
    size_t at = *used;
    for (; *src != '\0'; ++src) {
        // One byte stays free for the terminator. Ending the string at the old *used hides the
        // part already copied.
        if (at + 1 >= capacity) {
            dst[*used] = '\0';
            return false;
        }
        dst[at++] = *src;
    }
    dst[at] = '\0';
    *used = at;
    return true;
}

bool AppendDecimal(char* dst, size_t capacity, size_t* used, uint64_t value) {
    char digits[21];
    digits[FormatDecimal(digits, value)] = '\0';
    return Append(dst, capacity, used, digits);
}

long ReadSmallFile(const char* path, char* buffer, size_t capacity) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    size_t total = 0;
    while (total + 1 < capacity) {
        ssize_t got = read(fd, buffer + total, capacity - 1 - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    close(fd);
    buffer[total] = '\0';
    return static_cast<long>(total);
}

bool WriteFileAtomic(const char* tempPath, const char* finalPath, const char* data, size_t size) {
    int fd = open(tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, std::string_view(data, size));
    // The close comes first in the condition so that the descriptor is released even after a
    // failed write.
    bool ok = close(fd) == 0 && written;
    if (ok && rename(tempPath, finalPath) == 0) {
        return true;
    }
    unlink(tempPath);
    return false;
}

bool ParseDecimal(const char** text, uint64_t* value) {
    const char* p = *text;
    uint64_t result = 0;
    if (*p < '0' || *p > '9') {
        return false;
    }
    for (; *p >= '0' && *p <= '9'; ++p) {
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests for overflow before multiplying: after 1844674407370955161 a final 5 still fits,
        // but a 6 is refused.
        if (result > (UINT64_MAX - digit) / 10) {
            return false;
        }
        result = result * 10 + digit;
    }
    *text = p;
    *value = result;
    return true;
}

}  // namespace kyt::host::raw
