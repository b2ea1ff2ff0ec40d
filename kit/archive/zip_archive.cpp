/*
 * Parses a zip archive from a byte string and unpacks single entries with zlib. Open takes over
 * the bytes and has ParseDirectory find the end record, then walk the central directory into
 * entries_; a failure there discards the whole archive. Read goes back to the same bytes through
 * an entry's local header, copies or inflates the data and compares the CRC. The integer readers
 * do no bounds checks, so a range check has to come before them. Failures go through Fail, which
 * fills the optional error text.
 */
#include "kit/archive/zip_archive.h"

#define ZLIB_CONST
#include <zlib.h>

#include <limits>

namespace kyt::kit {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// The three sizes cover the fixed part of each record; names, extra fields and comments follow it
// and are added from the lengths stored in the record.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;

// Little-endian, whatever the host: bytes 34 12 give 0x1234. The casts to unsigned char stop a
// byte of 0x80 or more from being sign-extended into the result. The caller must know that at + 1
// is inside the string.
uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 (static_cast<unsigned char>(b[at + 1]) << 8));
}

uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

// The result is false in every case, so a caller can report and leave in one statement. A null
// error just drops the reason.
bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

// Whether [at, at + count) lies inside `size` bytes.
bool Inside(std::size_t size, std::size_t at, std::size_t count) {
    // Subtracting instead of adding at + count avoids wrap-around with huge values. For size 100,
    // at 90 and count 20 the room left is 10, so the answer is false; at 100 with count 0 is still
    // inside.
    return at <= size && count <= size - at;
}

char FoldName(char c) {
    if (c == '\\') {
        return '/';
    }
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldName(a[i]) != FoldName(b[i])) {
            return false;
        }
    }
    return true;
}

bool Inflate(std::string_view in, std::size_t size, std::string& out, std::string* error) {
    z_stream stream{};
    // Negative window bits select raw deflate: zip entries carry no zlib header or trailer, and
    // inflate would reject them if it expected one.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return Fail(error, "inflate cannot start");
    }
    // The buffer gets the size the directory declares, which ParseDirectory has already limited to
    // kMaxEntrySize, so the data itself cannot make it grow.
    out.assign(size, '\0');
    stream.next_in = reinterpret_cast<const Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    int status = inflate(&stream, Z_FINISH);
    if (status == Z_BUF_ERROR && stream.avail_out == 0) {
        // The output is full: the stream must end here, with nothing more to give.
        unsigned char probe = 0;
        // One spare byte lets inflate consume a pending end marker. If that byte gets written, the
        // stream holds more than the declared size and is treated as damaged.
        stream.next_out = &probe;
        stream.avail_out = 1;
        status = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0) {
            status = Z_DATA_ERROR;
        }
    }
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != size) {
        return Fail(error, "the deflated data does not give the entry's size");
    }
    return true;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(std::string bytes, std::string* error) {
    // Zip offsets here are 32-bit, and zlib's avail_in takes a uInt, so this limit also keeps the
    // later casts from cutting sizes short.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        Fail(error, "the archive is too large");
        return nullptr;
    }
    std::unique_ptr<ZipArchive> archive(new ZipArchive(std::move(bytes)));
    if (!archive->ParseDirectory(error)) {
        return nullptr;
    }
    return archive;
}

bool ZipArchive::ParseDirectory(std::string* error) {
    const std::string& b = bytes_;
    if (b.size() < kEndSize) {
        return Fail(error, "too short for a zip archive");
    }
    // The end record is the last one whose comment reaches exactly to the end.
    std::size_t end = std::string::npos;
    // The archive comment has a 16-bit length, so the end record starts at most 22 + 65535 bytes
    // before the end. Smaller files are searched down to offset 0.
    const std::size_t lowest = b.size() > kEndSize + 0xFFFF ? b.size() - kEndSize - 0xFFFF : 0;
    // The decrement inside the condition lets an unsigned index reach 0 without wrapping. For 100
    // bytes, at starts at 79 and the first offset tested is 78, where a record without a comment
    // would begin.
    for (std::size_t at = b.size() - kEndSize + 1; at-- > lowest;) {
        if (U32(b, at) == kEndSignature && at + kEndSize + U16(b, at + 20) == b.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) {
        return Fail(error, "no end of central directory");
    }
    const uint16_t count = U16(b, end + 10);
    const uint32_t dirSize = U32(b, end + 12);
    const uint32_t dirOffset = U32(b, end + 16);
    if (U16(b, end + 4) != 0 || U16(b, end + 6) != 0 || U16(b, end + 8) != count) {
        return Fail(error, "multi-disk archives are not supported");
    }
    // These all-ones values are zip64 markers saying that the real number is stored elsewhere, so
    // they must not be used as a count or an offset.
    if (count == 0xFFFF || dirOffset == 0xFFFFFFFF || dirSize == 0xFFFFFFFF) {
        return Fail(error, "zip64 archives are not supported");
    }
    if (count > kMaxEntries) {
        return Fail(error, "too many entries");
    }
    // The limit is the start of the end record, not the file size, so the directory cannot overlap
    // that record.
    if (!Inside(end, dirOffset, dirSize)) {
        return Fail(error, "the central directory lies outside the archive");
    }
    std::size_t at = dirOffset;
    const std::size_t dirEnd = std::size_t{dirOffset} + dirSize;
    for (uint16_t i = 0; i < count; ++i) {
        // The fixed part must fit before its length fields may be read; the full record, with
        // name, extra field and comment, is checked once those lengths are known.
        if (!Inside(dirEnd, at, kCentralSize) || U32(b, at) != kCentralSignature) {
            return Fail(error, "a damaged central directory entry");
        }
        const std::size_t nameLength = U16(b, at + 28);
        const std::size_t recordSize =
            kCentralSize + nameLength + U16(b, at + 30) + U16(b, at + 32);
        if (!Inside(dirEnd, at, recordSize)) {
            return Fail(error, "a central directory entry runs past the directory");
        }
        Entry entry;
        entry.name = b.substr(at + kCentralSize, nameLength);
        entry.method = U16(b, at + 10);
        entry.crc = U32(b, at + 16);
        entry.compressedSize = U32(b, at + 20);
        entry.size = U32(b, at + 24);
        entry.localOffset = U32(b, at + 42);
        if (entry.name.empty() || entry.name.find('\0') != std::string::npos) {
            return Fail(error, "an entry without a usable name");
        }
        if ((U16(b, at + 8) & kFlagEncrypted) != 0) {
            return Fail(error, "encrypted entry " + entry.name);
        }
        if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
            return Fail(error, "entry " + entry.name + " uses an unsupported method");
        }
        if (entry.size > kMaxEntrySize) {
            return Fail(error, "entry " + entry.name + " is too large");
        }
        // Read copies compressedSize bytes for a stored entry, so equal sizes also make the
        // kMaxEntrySize limit hold for the copy.
        if (entry.method == kMethodStored && entry.compressedSize != entry.size) {
            return Fail(error, "stored entry " + entry.name + " has two sizes");
        }
        entries_.push_back(std::move(entry));
        at += recordSize;
    }
    return true;
}

const ZipArchive::Entry* ZipArchive::Find(std::string_view name) const {
    // A linear search in directory order: when two names are equal after folding, the earlier
    // entry wins.
    for (const Entry& entry : entries_) {
        if (SameName(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

bool ZipArchive::Read(const Entry& entry, std::string& out, std::string* error) const {
    const std::string& b = bytes_;
    const std::size_t at = entry.localOffset;
    if (!Inside(b.size(), at, kLocalSize) || U32(b, at) != kLocalSignature) {
        return Fail(error, "entry " + entry.name + " has no local header");
    }
    const std::size_t nameLength = U16(b, at + 26);
    // The local header has its own extra-field length, which may differ from the central one, so
    // the start of the data is worked out from the local lengths. The data size still comes from
    // the central directory.
    const std::size_t data = at + kLocalSize + nameLength + U16(b, at + 28);
    // The local name must match byte for byte; the folding used by Find does not apply here.
    if (!Inside(b.size(), at + kLocalSize, nameLength) ||
        b.compare(at + kLocalSize, nameLength, entry.name) != 0) {
        return Fail(error, "entry " + entry.name + " has a different local name");
    }
    if (!Inside(b.size(), data, entry.compressedSize)) {
        return Fail(error, "entry " + entry.name + " runs past the archive");
    }
    const std::string_view packed(b.data() + data, entry.compressedSize);
    if (entry.method == kMethodStored) {
        out.assign(packed);
    } else if (!Inflate(packed, entry.size, out, error)) {
        // Replaces the reason Inflate wrote with one that names the entry.
        return Fail(error, "entry " + entry.name + ": damaged deflated data");
    }
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
    if (crc != entry.crc) {
        // Bytes that fail the check are not left for the caller; out is meaningful only when Read
        // returns true.
        out.clear();
        return Fail(error, "entry " + entry.name + " fails its CRC check");
    }
    return true;
}

bool ZipArchive::Read(std::string_view name, std::string& out, std::string* error) const {
    const Entry* entry = Find(name);
    if (entry == nullptr) {
        return Fail(error, "no entry " + std::string(name));
    }
    return Read(*entry, out, error);
}

}  // namespace kyt::kit
