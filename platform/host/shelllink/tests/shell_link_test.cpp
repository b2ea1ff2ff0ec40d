/*
 * Tests the link encoder and decoder in memory, without touching files. Sample supplies a typical
 * shortcut, Encode and Decode wrap the two calls, and U32At and U16At look at raw bytes, so the
 * layout is checked independently of the decoder. ForeignLink builds by hand a file with parts our
 * encoder doesn't write. Both kinds of file are then truncated or altered to see what the decoder
 * refuses.
 */
#include "platform/host/shelllink/shell_link.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/shelllink/byte_io.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

const std::u16string kTarget = u"C:\\KytSoft\\Guard_1\\KytGuard.exe";
// The link lies seven folders below the drive, which is where the seven ".." of the round-trip
// test come from.
const std::u16string kMenuLink =
    u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Kyt软件\\vidoz[免费版]\\"
    u"卸载Kyt·vidoz[免费版].lnk";

// Reads little-endian, lowest byte first. There is no bounds check, so the caller must know that
// four bytes exist at `at`.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    }
    return value;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The three times differ from each other, so swapped fields would show up. The drive type keeps
// the default of ShellLink, which the tests expect to be a fixed drive.
ShellLink Sample() {
    ShellLink link = MakeShortcut(kTarget, kMenuLink, u"");
    link.fileAttributes = 0x20;
    link.creationTime = 0x01D9123456789ABCull;
    link.accessTime = 0x01D9000000000001ull;
    link.writeTime = 0x01D9FFFFFFFFFFFFull;
    link.fileSize = 123456;
    link.driveSerialNumber = 0xA1B2C3D4;
    return link;
}

std::vector<uint8_t> Encode(const ShellLink& link) {
    std::optional<std::vector<uint8_t>> bytes = EncodeShellLink(link);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<uint8_t>());
}

std::optional<ShellLink> Decode(const std::vector<uint8_t>& bytes) {
    return DecodeShellLink(bytes.data(), bytes.size());
}

TEST(LnkFormatTest, CreateShortcutLinkRoundTrips) {
    ShellLink link = Sample();
    std::optional<ShellLink> read = Decode(Encode(link));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->targetPath, kTarget);
    EXPECT_EQ(read->relativePath, u"..\\..\\..\\..\\..\\..\\..\\KytSoft\\Guard_1\\KytGuard.exe");
    EXPECT_EQ(read->workingDirectory, u"");
    EXPECT_EQ(read->arguments, u"");
    EXPECT_EQ(read->description, u"");
    EXPECT_EQ(read->iconLocation, u"");
    EXPECT_EQ(read->iconIndex, 0);
    // MakeShortcut asks for 0, but the file can only carry the normal command, so this field
    // doesn't come back as it was set.
    EXPECT_EQ(read->showCommand, kShowNormal);
    EXPECT_EQ(read->linkFlags, kLinkHasLinkInfo | kLinkHasRelativePath | kLinkIsUnicode);
    EXPECT_EQ(read->fileAttributes, 0x20u);
    EXPECT_EQ(read->creationTime, link.creationTime);
    EXPECT_EQ(read->accessTime, link.accessTime);
    EXPECT_EQ(read->writeTime, link.writeTime);
    EXPECT_EQ(read->fileSize, 123456u);
    EXPECT_EQ(read->driveType, kDriveFixed);
    EXPECT_EQ(read->driveSerialNumber, 0xA1B2C3D4u);
}

// Sets all the optional strings at once, so a string written out of order or without its flag
// would end up in the wrong field. The negative icon index checks that the sign survives the
// unsigned header field.
TEST(LnkFormatTest, EveryStringRoundTripsInUtf16) {
    ShellLink link = Sample();
    link.targetPath = u"D:\\网站\\Kyt·vidoz[免费版].exe";
    link.relativePath = u".\\Kyt·vidoz[免费版].exe";
    link.workingDirectory = u"D:\\网站";
    link.arguments = u"-x \"y\"";
    link.description = u"描述";
    link.iconLocation = u"D:\\网站\\icon.ico";
    link.iconIndex = -3;
    link.showCommand = kShowMinNoActive;
    std::optional<ShellLink> read = Decode(Encode(link));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->targetPath, link.targetPath);
    EXPECT_EQ(read->relativePath, link.relativePath);
    EXPECT_EQ(read->workingDirectory, link.workingDirectory);
    EXPECT_EQ(read->arguments, link.arguments);
    EXPECT_EQ(read->description, link.description);
    EXPECT_EQ(read->iconLocation, link.iconLocation);
    EXPECT_EQ(read->iconIndex, -3);
    EXPECT_EQ(read->showCommand, kShowMinNoActive);
}

TEST(LnkFormatTest, HeaderAndLinkInfoBytes) {
    std::vector<uint8_t> b = Encode(Sample());
    const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    // Covers the header and the fixed part of LinkInfo; positions after that are taken from the
    // offsets in the file.
    ASSERT_GT(b.size(), 0x4Cu + 0x24u);
    EXPECT_EQ(U32At(b, 0x00), 0x4Cu);
    EXPECT_EQ(std::memcmp(b.data() + 4, clsid, 16), 0);
    EXPECT_EQ(U32At(b, 0x14), 0x8Au);  // HasLinkInfo | HasRelativePath | IsUnicode
    EXPECT_EQ(U32At(b, 0x18), 0x20u);
    // The 64-bit creation time is stored low half first: 0x01D9123456789ABC gives 0x56789ABC here
    // and 0x01D91234 four bytes later.
    EXPECT_EQ(U32At(b, 0x1C), 0x56789ABCu);
    EXPECT_EQ(U32At(b, 0x20), 0x01D91234u);
    EXPECT_EQ(U32At(b, 0x34), 123456u);
    EXPECT_EQ(U32At(b, 0x38), 0u);  // icon index
    EXPECT_EQ(U32At(b, 0x3C), 1u);  // SW_SHOWNORMAL for the requested 0
    for (size_t at = 0x40; at < 0x4C; ++at) {
        EXPECT_EQ(b[at], 0) << at;  // hot key and reserved
    }
    // LinkInfo: header with the UTF-16 offsets, the fixed-drive VolumeID, the 936 path.
    const size_t info = 0x4C;
    uint32_t infoSize = U32At(b, info);
    EXPECT_EQ(U32At(b, info + 4), 0x24u);
    EXPECT_EQ(U32At(b, info + 8), 1u);
    uint32_t volume = U32At(b, info + 12);
    EXPECT_EQ(U32At(b, info + volume + 4), 3u);
    std::string ansi = Utf16ToAnsi(kTarget);
    uint32_t base = U32At(b, info + 16);
    // The string is built up to the first NUL, so equality also proves that the path is terminated
    // where it should be.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + info + base)), ansi);
    EXPECT_EQ(U32At(b, info + 20), 0u);
    // StringData: the relative path only, then the terminal block.
    size_t strings = info + infoSize;
    uint16_t count = U16At(b, strings);
    EXPECT_EQ(U16At(b, strings + 2), u'.');
    // Two bytes of count, two for each unit and four of terminal block account for the whole rest,
    // which leaves no room for another string.
    EXPECT_EQ(b.size(), strings + 2 + 2u * count + 4);
    EXPECT_EQ(U32At(b, b.size() - 4), 0u);
}

// Each value is tried in both directions: the encoder must replace it when writing, and the
// decoder must do the same when the file already holds it.
TEST(LnkFormatTest, ShowCommandsOutsideTheFormatAreStoredAsNormal) {
    struct Case {
        uint32_t asked;
        uint32_t stored;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 3}, {7, 7}, {10, 1}};
    for (const Case& c : cases) {
        ShellLink link = Sample();
        link.showCommand = c.asked;
        std::vector<uint8_t> b = Encode(link);
        EXPECT_EQ(U32At(b, 0x3C), c.stored) << c.asked;
        // Changing the lowest byte is enough, because the stored commands are all below 256 and
        // the upper three bytes are zero.
        b[0x3C] = static_cast<uint8_t>(c.asked);  // another writer's value
        ASSERT_TRUE(Decode(b).has_value());
        EXPECT_EQ(Decode(b)->showCommand, c.stored) << c.asked;
    }
}

TEST(LnkFormatTest, OnlyDriveTargetsAreWritten) {
    // In order: an empty path, a name without a folder, a network path, and a drive without a
    // root.
    for (const char16_t* target : {u"", u"KytGuard.exe", u"\\\\srv\\share\\a.exe", u"C:rel"}) {
        ShellLink link = Sample();
        link.targetPath = target;
        EXPECT_FALSE(EncodeShellLink(link).has_value());
    }
    ShellLink tooLong = Sample();
    // One unit more than a 16-bit count can hold.
    tooLong.arguments.assign(65536, u'a');
    EXPECT_FALSE(EncodeShellLink(tooLong).has_value());
}

// The cases cover a target beside the link, one below it with different letter case, one in
// another branch, one in the drive's root, and one on another drive, which has no relative path.
TEST(LnkFormatTest, RelativePathFromTheLinkFolder) {
    struct Case {
        std::u16string link;
        std::u16string target;
        std::u16string relative;
    } cases[] = {
        {u"C:\\A\\x.lnk", u"C:\\A\\t.exe", u".\\t.exe"},
        {u"C:\\A\\x.lnk", u"c:\\a\\B\\t.exe", u".\\B\\t.exe"},
        {u"C:\\A\\B\\x.lnk", u"C:\\C\\t.exe", u"..\\..\\C\\t.exe"},
        {u"C:\\x.lnk", u"C:\\t.exe", u".\\t.exe"},
        {u"D:\\A\\x.lnk", u"C:\\A\\t.exe", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelativeLinkPath(c.link, c.target), c.relative);
    }
}

// What other writers put in: an IDList, an ANSI-only LinkInfo, ANSI strings, extra blocks.
std::vector<uint8_t> ForeignLink() {
    std::vector<uint8_t> header = Encode(Sample());
    // Keeps only the 76-byte header, whose size and class id are already valid, and replaces
    // everything after it.
    header.resize(0x4C);
    header[0x14] = 0x01 | 0x02 | 0x40;  // IDList, LinkInfo, IconLocation; not IsUnicode
    ByteWriter out;
    out.Bytes(header.data(), header.size());
    out.U16(5 + 2);  // IDList: one item of 5 bytes and the terminal
    // An item's size includes its own two bytes, so 5 stands for the size field and the three
    // bytes "abc".
    out.U16(5);
    out.Bytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    out.U16(0);
    std::string base = Utf16ToAnsi(u"C:\\网站\\");
    uint32_t volumeSize = 0x10 + 4;
    uint32_t baseOffset = 0x1C + volumeSize;
    // The base takes 8 bytes in 936, two for each Chinese character. With the volume at 28 and 20
    // bytes long, the base starts at 48 and the suffix at 57; "a.exe" and its NUL bring LinkInfo
    // to 63 bytes.
    uint32_t suffixOffset = baseOffset + static_cast<uint32_t>(base.size() + 1);
    out.U32(suffixOffset + 6);  // LinkInfoSize
    out.U32(0x1C);
    out.U32(1);
    out.U32(0x1C);
    out.U32(baseOffset);
    out.U32(0);
    out.U32(suffixOffset);
    out.U32(volumeSize);
    out.U32(3);
    out.U32(7);
    out.U32(0x10);
    out.Ansi("Sys");
    out.Ansi(base);
    out.Ansi("a.exe");
    out.U16(3);  // IconLocation in 936
    out.Bytes(reinterpret_cast<const uint8_t*>("i.i"), 3);
    // The 12 bytes are this size field, the signature and four bytes of data.
    out.U32(12);  // an ExtraData block, then the terminal one
    out.U32(0xA0000003);
    out.U32(0);
    out.U32(0);
    return out.Take();
}

TEST(LnkFormatTest, ReadsLinksOfOtherWriters) {
    std::optional<ShellLink> read = Decode(ForeignLink());
    ASSERT_TRUE(read.has_value());
    // The target comes from joining the base folder and the suffix, both converted from 936.
    EXPECT_EQ(read->targetPath, u"C:\\网站\\a.exe");
    EXPECT_EQ(read->iconLocation, u"i.i");
    EXPECT_EQ(read->driveSerialNumber, 7u);
}

// Tries each proper prefix, from the empty file to one that lacks only the last byte. A file cut
// inside its terminal block must therefore be refused too, even though its strings are complete.
TEST(LnkFormatTest, EveryTruncationIsRefused) {
    for (const std::vector<uint8_t>& whole : {Encode(Sample()), ForeignLink()}) {
        for (size_t size = 0; size < whole.size(); ++size) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(size));
            EXPECT_FALSE(Decode(part).has_value()) << size;
        }
    }
}

TEST(LnkFormatTest, DamagedFieldsAreRefused) {
    std::vector<uint8_t> good = Encode(Sample());
    uint32_t infoSize = U32At(good, 0x4C);
    // Overwrites four bytes, little-endian. On a 16-bit field such as the string count it also
    // changes the two bytes that follow.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) {
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"header size", 0x00, 0x4D},
        {"clsid", 0x04, 0x00021402},
        {"link info size past the end", 0x4C, 0x7FFFFFFF},
        {"link info size below its header", 0x4C, 8},
        {"link info header past the block", 0x4C + 4, infoSize + 1},
        {"volume id past the block", 0x4C + 12, infoSize},
        {"base path past the block", 0x4C + 16, infoSize + 40},
        {"suffix at the block's end", 0x4C + 24, infoSize},
        {"unicode base past the block", 0x4C + 28, infoSize + 2},
        {"string count past the end", 0x4C + infoSize, 0xFFFF},
        {"extra data block past the end", good.size() - 4, 0x100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.at, c.value);
        EXPECT_FALSE(Decode(bad).has_value()) << c.what;
    }
    std::vector<uint8_t> foreign = ForeignLink();
    // Skips the header, the two-byte IDList size and the 7 bytes of the list.
    const size_t foreignInfo = 0x4C + 2 + 7;
    // The suffix is the last thing in LinkInfo, so the block's final byte is its terminator.
    foreign[foreignInfo + U32At(foreign, foreignInfo) - 1] = 'x';  // suffix loses its NUL
    EXPECT_FALSE(Decode(foreign).has_value());
    std::vector<uint8_t> idList = good;
    // With this flag set, the bytes after the header count as an IDList, so its length would come
    // from the low half of the LinkInfo size.
    idList[0x14] |= kLinkHasTargetIdList;  // the LinkInfo size is no IDList
    EXPECT_FALSE(Decode(idList).has_value());
}

// A changed byte may still leave a readable link, so either result is accepted. When decoding
// succeeds, the two strings together may not have more units than the file has bytes.
TEST(LnkFormatTest, NoSingleByteChangeReadsOutsideTheFile) {
    std::vector<uint8_t> good = ForeignLink();
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
            std::vector<uint8_t> bad = good;
            bad[at] = value;
            if (std::optional<ShellLink> read = Decode(bad)) {
                EXPECT_LE(read->targetPath.size() + read->iconLocation.size(), bad.size()) << at;
            }
        }
    }
}

}  // namespace
}  // namespace kyt::host
