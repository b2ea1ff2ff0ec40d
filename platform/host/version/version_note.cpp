/*
 * Finds the version note in an ELF image by walking the section header table and, inside each note
 * section, the chain of notes. Both the file and the in-memory entry points end in one search,
 * which gets its bytes through a ReadAt callback backed by pread or memcpy. Sizes and offsets come
 * from the image itself, so they are checked against the file or section size before they are
 * used. The caller's version is written only when a note matches.
 */
#include "platform/host/version/version_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/machine/errno_map.h"

namespace kyt::os::host {
namespace {

constexpr std::uint32_t kSectionNote = 7;  // SHT_NOTE
// Notes this large are not ours; never read them whole.
constexpr std::uint64_t kMaxNoteSection = 1u << 20;

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Le64(const std::uint8_t* p) {
    return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct Section {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t align = 0;
};

// The fields of ELF32_Shdr / ELF64_Shdr this reader needs.
Section ParseSection(const std::uint8_t* h, bool wide) {
    if (wide) {
        return {Le32(h + 4), Le64(h + 24), Le64(h + 32), Le64(h + 48)};
    }
    return {Le32(h + 4), Le32(h + 16), Le32(h + 20), Le32(h + 32)};
}

// Rounds up to a multiple of align, which must not be 0: 17 becomes 20 with align 4 and 24 with
// align 8.
std::uint64_t Padded(std::uint64_t n, std::uint64_t align) {
    return (n + align - 1) / align * align;
}

bool NotesHoldVersion(const std::vector<std::uint8_t>& notes, std::uint64_t align,
                      FileVersion& version) {
    std::uint64_t at = 0;
    // at never passes the end, because next is checked before it is taken over, so this
    // subtraction cannot wrap. Each turn advances by at least the 12-byte note header, so the loop
    // ends.
    while (notes.size() - at >= 12) {
        std::uint32_t nameSize = Le32(&notes[at]);
        std::uint32_t descSize = Le32(&notes[at + 4]);
        std::uint32_t type = Le32(&notes[at + 8]);
        std::uint64_t name = at + 12;
        std::uint64_t desc = at + Padded(12 + static_cast<std::uint64_t>(nameSize), align);
        std::uint64_t next = desc + Padded(descSize, align);
        if (next > notes.size()) {
            return false;
        }
        // Comparing four bytes includes the terminating zero. With these sizes the name and both
        // version words lie below next, which was just checked.
        if (type == kVersionNoteType && nameSize == 4 && descSize == 8 &&
            std::memcmp(&notes[name], "Kyt", 4) == 0) {
            version.fileVersionMS = Le32(&notes[desc]);
            version.fileVersionLS = Le32(&notes[desc + 4]);
            return true;
        }
        at = next;
    }
    return false;
}

bool SectionHoldsVersion(const ReadAt& read, std::uint64_t fileSize, const Section& s,
                         FileVersion& version) {
    // The offset is tested before the subtraction, which would otherwise wrap for a section
    // starting past the end.
    if (s.type != kSectionNote || s.size > kMaxNoteSection || s.offset > fileSize ||
        s.size > fileSize - s.offset) {
        return false;
    }
    std::vector<std::uint8_t> notes(static_cast<std::size_t>(s.size));
    // Any alignment but 8 counts as 4, including 0, which would make Padded divide by zero.
    std::uint64_t align = s.align == 8 ? 8 : 4;
    return read(s.offset, notes.size(), notes.data()) && NotesHoldVersion(notes, align, version);
}

}  // namespace

bool FindVersionNote(const ReadAt& read, std::uint64_t fileSize, FileVersion& version) {
    std::uint8_t header[64] = {};
    // A file of 52 to 63 bytes can only be 32-bit; marked as 64-bit, its entry size is read from
    // the zeroed tail and rejected below. The literal is split because "\x7FE" would be read as
    // one escape.
    if (fileSize < 52 || !read(0, fileSize < 64 ? 52 : 64, header) ||
        std::memcmp(header,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        header[5] != 1 || (header[4] != 1 && header[4] != 2)) {
        return false;
    }
    bool wide = header[4] == 2;
    std::uint64_t tableAt = wide ? Le64(header + 40) : Le32(header + 32);
    std::uint16_t entrySize = Le16(header + (wide ? 58 : 46));
    std::uint16_t count = Le16(header + (wide ? 60 : 48));
    if (entrySize < (wide ? 64 : 40) || tableAt > fileSize ||
        static_cast<std::uint64_t>(entrySize) * count > fileSize - tableAt) {
        return false;
    }
    std::vector<std::uint8_t> entry(entrySize);
    for (std::uint16_t i = 0; i < count; ++i) {
        // An unreadable or unsuitable section is passed over and the search goes on.
        if (read(tableAt + static_cast<std::uint64_t>(i) * entrySize, entrySize, entry.data()) &&
            SectionHoldsVersion(read, fileSize, ParseSection(entry.data(), wide), version)) {
            return true;
        }
    }
    return false;
}

bool FindVersionNote(const std::uint8_t* data, std::size_t size, FileVersion& version) {
    ReadAt read = [data, size](std::uint64_t offset, std::size_t n, void* out) {
        if (offset > size || n > size - offset) {
            return false;
        }
        if (n == 0) {
            return true;  // an empty section's buffer may have no address at all
        }
        std::memcpy(out, data + offset, n);
        return true;
    };
    return FindVersionNote(read, size, version);
}

WinError ReadVersionNote(const std::string& hostPath, FileVersion& version) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FromErrnoForPath(errno, hostPath);
    }
    struct stat st {};
    bool found = false;
    // open also succeeds on a directory; that, like a failed fstat, ends as "no version" rather
    // than an errno result.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ReadAt read = [fd](std::uint64_t offset, std::size_t n, void* out) {
            return ::pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
        };
        found = FindVersionNote(read, static_cast<std::uint64_t>(st.st_size), version);
    }
    ::close(fd);
    return found ? kErrorSuccess : kErrorResourceTypeNotFound;
}

}  // namespace kyt::os::host
