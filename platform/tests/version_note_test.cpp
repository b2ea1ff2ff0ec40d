/*
 * Tests the search for a version note in ELF data, first through real paths and then on images
 * built in memory. MakeElf lays out a tiny file from a NoteShape, whose defaults describe a
 * well-formed note. The last test then spoils one field at a time, in the 64-bit and the 32-bit
 * layout, and expects FindVersionNote to refuse the result.
 */
#include "platform/host/version/version_note.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kyt_product_version.h"

namespace kyt::os::host {
namespace {

// Writes the low byte first whatever the machine's own order, to match the little-endian mark
// MakeElf sets. There is no bounds check: at + 4 must lie within b.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The fields are written as given while the buffer keeps its real 24 note bytes, so a shape can
// lie about its sizes without MakeElf writing out of bounds.
struct NoteShape {
    bool wide = true;
    std::uint32_t nameSize = 4;
    std::uint32_t descSize = 8;
    std::uint32_t sectionSize = 24;   // one note: 12 + 4 + 8
    std::uint32_t sectionOffset = 0;  // 0: right after the header
    std::uint16_t sectionCount = 2;   // the null section and the note
};

// A minimal ELF file: header, two section headers (null, note), then the note.
std::vector<std::uint8_t> MakeElf(const NoteShape& s) {
    // ELF fixes these sizes per class. The note therefore starts at 64 + 2 * 64 = 192 or at 52 + 2
    // * 40 = 132.
    std::size_t header = s.wide ? 64 : 52, entry = s.wide ? 64 : 40;
    std::size_t notesAt = header + 2 * entry;
    std::vector<std::uint8_t> b(notesAt + 24, 0);
    // Split after \x7F because the E of ELF is itself a hex digit.
    std::memcpy(b.data(),
                "\x7F"
                "ELF",
                4);
    // The class byte, 2 for 64-bit and 1 for 32-bit; the byte after it marks little-endian data.
    b[4] = s.wide ? 2 : 1;
    b[5] = 1;
    Put32(b, s.wide ? 40 : 32, static_cast<std::uint32_t>(header));  // e_shoff
    // e_shentsize, followed by e_shnum.
    Put16(b, s.wide ? 58 : 46, static_cast<std::uint16_t>(entry));
    Put16(b, s.wide ? 60 : 48, s.sectionCount);
    std::size_t note = header + entry;
    Put32(b, note + 4, 7);  // SHT_NOTE
    std::uint32_t offset =
        s.sectionOffset != 0 ? s.sectionOffset : static_cast<std::uint32_t>(notesAt);
    Put32(b, note + (s.wide ? 24 : 16), offset);
    Put32(b, note + (s.wide ? 32 : 20), s.sectionSize);
    // sh_addralign: the note's parts are padded to 4 bytes.
    Put32(b, note + (s.wide ? 48 : 32), 4);
    Put32(b, notesAt, s.nameSize);
    Put32(b, notesAt + 4, s.descSize);
    Put32(b, notesAt + 8, kVersionNoteType);
    // Three letters and the terminating zero make up the 4 bytes that nameSize counts.
    std::memcpy(&b[notesAt + 12], "Kyt", 4);
    Put32(b, notesAt + 16, 0x00030001);
    Put32(b, notesAt + 20, 0x00020007);
    return b;
}

TEST(HostVersionNote, ReadsTheNoteOfThisProgram) {
    FileVersion version;
    ASSERT_EQ(ReadVersionNote("/proc/self/exe", version), kErrorSuccess);
    const std::uint32_t words[4] = {KYT_PRODUCT_VERSION_WORDS};
    EXPECT_EQ(version.fileVersionMS, words[0] << 16 | words[1]);
    EXPECT_EQ(version.fileVersionLS, words[2] << 16 | words[3]);
}

TEST(HostVersionNote, FilesWithoutANote) {
    FileVersion version;
    // A readable file that is no ELF and a directory give the same error; a path that doesn't
    // exist is told apart.
    EXPECT_EQ(ReadVersionNote("/proc/self/cmdline", version), kErrorResourceTypeNotFound);
    EXPECT_EQ(ReadVersionNote("/", version), kErrorResourceTypeNotFound);
    EXPECT_EQ(ReadVersionNote("/nonexistent-kyt/x", version), kErrorPathNotFound);
}

TEST(HostVersionNote, ChecksEveryOffsetAndSize) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide);
        NoteShape good;
        good.wide = wide;
        std::vector<std::uint8_t> elf = MakeElf(good);
        FileVersion version;
        ASSERT_TRUE(FindVersionNote(elf.data(), elf.size(), version));
        EXPECT_EQ(version.fileVersionMS, 0x00030001u);
        EXPECT_EQ(version.fileVersionLS, 0x00020007u);
        // The note ends on the last byte of the file, so each shorter prefix, the empty one
        // included, has to fail.
        for (std::size_t cut = 0; cut < elf.size(); ++cut) {
            ASSERT_FALSE(FindVersionNote(elf.data(), cut, version)) << cut;
        }
        NoteShape bad[5] = {good, good, good, good, good};
        // Values near the 32-bit limit catch sums that wrap: 12 + 0xFFFFFFF0 + 8 is 4 in 32 bits
        // and would seem to fit in the section.
        bad[0].nameSize = 0xFFFFFFF0u;
        bad[1].descSize = 0xFFFFFFF0u;
        bad[2].sectionSize = 0xFFFFFFFFu;
        bad[3].sectionOffset = 0xFFFFFFF0u;
        // A table of 65535 headers runs far past the end of the file.
        bad[4].sectionCount = 0xFFFF;
        for (const NoteShape& shape : bad) {
            elf = MakeElf(shape);
            EXPECT_FALSE(FindVersionNote(elf.data(), elf.size(), version));
        }
    }
}

}  // namespace
}  // namespace kyt::os::host
