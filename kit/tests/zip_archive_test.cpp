/*
 * Builds small archives in memory with WriteZip, damages them in chosen ways and checks where
 * ZipArchive gives up. Some damage must make Open refuse the archive; other damage, such as a
 * wrong CRC or a local offset past the end, must pass Open and fail only the Read. The patching
 * tests share one layout, a stored entry "a" holding "payload": local header at 0, data at 31,
 * directory at 38, end record at 85, 107 bytes in all.
 */
#include "kit/archive/zip_archive.h"

#include <gtest/gtest.h>

#include "kit/tests/zip_writer.h"

namespace kyt::kit {
namespace {

using testing::WriteZip;
using testing::ZipItem;

// The 500 spaces make sure the text shrinks when deflated, which the compressedSize check below
// relies on.
const std::string kMarkup = "<Window size=\"600,410\"><Control/></Window>" + std::string(500, ' ');

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesByFoldedName) {
    const std::string png(300, '\x89');
    auto archive =
        ZipArchive::Open(WriteZip({{"Main.xml", kMarkup, true}, {"common/top.png", png, false}}));
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->Entries().size(), 2u);
    EXPECT_EQ(archive->Entries()[0].method, 8);
    EXPECT_LT(archive->Entries()[0].compressedSize, kMarkup.size());
    std::string out;
    ASSERT_TRUE(archive->Read("Main.xml", out));
    EXPECT_EQ(out, kMarkup);
    // Upper case and a backslash must still find "common/top.png": lookup folds both letter case
    // and separators.
    ASSERT_TRUE(archive->Read("COMMON\\Top.PNG", out));
    EXPECT_EQ(out, png);
    std::string error;
    EXPECT_FALSE(archive->Read("common/close_no.png", out, &error));
    EXPECT_EQ(error, "no entry common/close_no.png");
}

TEST(ZipArchive, EmptyEntryAndArchiveComment) {
    std::string bytes = WriteZip({{"empty.txt", "", false}, {"zero.bin", "", true}});
    // A comment after the end record: its length field is the last two bytes but two.
    bytes[bytes.size() - 2] = 5;
    // Five bytes, to match the length of 5 set above. The end record no longer fills the last 22
    // bytes, so Open has to find it further back.
    bytes += "hello";
    auto archive = ZipArchive::Open(bytes);
    ASSERT_TRUE(archive);
    // Starts non-empty, so the check fails if reading an empty entry leaves the old text in place.
    std::string out = "x";
    ASSERT_TRUE(archive->Read("empty.txt", out));
    EXPECT_EQ(out, "");
    ASSERT_TRUE(archive->Read("zero.bin", out));
    EXPECT_EQ(out, "");
}

TEST(ZipArchive, DamagedEntriesFailTheirRead) {
    struct Case {
        const char* what;
        ZipItem item;
        const char* error;
    };
    const std::string data(1000, 'a');
    const Case cases[] = {
        {"stored, wrong CRC", {"a", data, false, true}, "entry a fails its CRC check"},
        {"deflated, wrong CRC", {"a", data, true, true}, "entry a fails its CRC check"},
        // A deflated stream that gives more than the declared size: inflating stops there.
        {"deflated, size too small",
         {"a", data, true, false, 10},
         "entry a: damaged deflated data"},
        {"deflated, size too large",
         {"a", data, true, false, 5000},
         "entry a: damaged deflated data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto archive = ZipArchive::Open(WriteZip({c.item}));
        // Open must accept these archives: both headers carry the same wrong CRC or size, so the
        // damage shows only when the data is unpacked and checked.
        ASSERT_TRUE(archive);
        std::string out;
        std::string error;
        EXPECT_FALSE(archive->Read("a", out, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Offsets in the one-entry archive WriteZip makes for a name of one byte.
constexpr std::size_t kLocal = 0;
// The 30 fixed bytes of a local header plus the one-byte name.
constexpr std::size_t kDataOffset = 31;

std::string OneEntry(const std::string& data) {
    return WriteZip({{"a", data, false}});
}
// Holds only for a stored entry, whose packed size is the size of its data: 31 + 7 = 38 for
// "payload".
std::size_t CentralOffset(const std::string& data) {
    return kDataOffset + data.size();
}
// The end record takes 22 bytes when no archive comment follows it.
std::size_t EndOffset(const std::string& bytes) {
    return bytes.size() - 22;
}

// Overwrites four bytes in zip's little-endian order: 0x7FFFFFF0 becomes F0 FF FF 7F. There is no
// bounds check, so at + 3 must lie inside the string.
void Set32(std::string& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}
void Set16(std::string& bytes, std::size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST(ZipArchive, HostileArchivesAreRefusedWhole) {
    const std::string data = "payload";
    const std::string good = OneEntry(data);
    const std::size_t central = CentralOffset(data);
    const std::size_t end = EndOffset(good);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Works on a fresh copy, so each case carries only its own damage and `good` stays intact.
    auto patched = [&](auto change) {
        std::string bytes = good;
        change(bytes);
        return bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"truncated end record", good.substr(0, good.size() - 1)},
        {"no end record", std::string(100, '\0')},
        {"directory offset past the end",
         patched([&](std::string& b) { Set32(b, end + 16, 0x7FFFFFF0); })},
        {"directory size past the end",
         patched([&](std::string& b) { Set32(b, end + 12, 0xFFFFFF00); })},
        {"entry count beyond the directory", patched([&](std::string& b) {
             // Both entry counts change together, so they still agree with each other; what is
             // wrong is that the directory has only one 47-byte record for two entries.
             Set16(b, end + 8, 2);
             Set16(b, end + 10, 2);
         })},
        {"name length past the directory",
         patched([&](std::string& b) { Set16(b, central + 28, 0xFFFF); })},
        {"declared size beyond the cap", patched([&](std::string& b) {
             // Both sizes are raised alike, or the entry would fall under "stored sizes differ"
             // instead of the cap.
             Set32(b, central + 20, 0x7FFFFFFF);
             Set32(b, central + 24, 0x7FFFFFFF);
         })},
        {"stored sizes differ", patched([&](std::string& b) { Set32(b, central + 24, 3); })},
        {"encrypted", patched([&](std::string& b) { Set16(b, central + 8, 1); })},
        {"unknown method", patched([&](std::string& b) { Set16(b, central + 10, 12); })},
        {"zip64 marker", patched([&](std::string& b) { Set32(b, end + 16, 0xFFFFFFFF); })},
        {"multi-disk", patched([&](std::string& b) { Set16(b, end + 4, 1); })},
        {"name with NUL", patched([&](std::string& b) { b[central + 46] = '\0'; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(ZipArchive::Open(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ZipArchive, BadLocalHeadersFailTheRead) {
    const std::string data = "payload";
    const std::string good = OneEntry(data);
    const std::size_t central = CentralOffset(data);
    struct Case {
        const char* what;
        std::size_t at;
        bool wide;
        uint32_t value;
    };
    // 0x00FFFFFF is far past the 107 bytes of the archive, yet the Open below must still accept it
    // as a size. The offset `central` is inside the file, but a directory record starts there
    // instead of a local header.
    const Case cases[] = {
        {"local offset past the end", central + 42, true, 0x00FFFFFF},
        {"local offset into the directory", central + 42, true, static_cast<uint32_t>(central)},
        {"local extra length past the end", kLocal + 28, false, 0xFFFF},
        {"local name differs", kLocal + 30, false, 'b'},
        {"compressed size past the end", central + 20, true, 0x00FFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        if (c.wide) {
            Set32(bytes, c.at, c.value);
            if (c.at == central + 20) {
                Set32(bytes, central + 24, c.value);  // a stored entry keeps two equal sizes
            }
        } else if (c.at == kLocal + 30) {
            // One byte only: Set16 would also write a zero over the first byte of the data at
            // offset 31.
            bytes[c.at] = static_cast<char>(c.value);
        } else {
            Set16(bytes, c.at, static_cast<uint16_t>(c.value));
        }
        auto archive = ZipArchive::Open(bytes);
        ASSERT_TRUE(archive);
        std::string out;
        std::string error;
        EXPECT_FALSE(archive->Read("a", out, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ZipArchive, ZipBombStopsAtTheDeclaredSize) {
    // 64 MiB of zeros deflate to a few kilobytes; the entry claims 1 KiB.
    const std::string zeros(64u << 20, '\0');
    ZipItem item{"bomb", zeros, true, false, 1024};
    auto archive = ZipArchive::Open(WriteZip({item}));
    ASSERT_TRUE(archive);
    std::string out;
    EXPECT_FALSE(archive->Read("bomb", out));
    // Capacity instead of size, because a string that grew and was then cleared can keep its
    // memory. The 1 MiB limit leaves room above the declared 1 KiB but is far below 64 MiB.
    EXPECT_LE(out.capacity(), 1u << 20);
}

}  // namespace
}  // namespace kyt::kit
