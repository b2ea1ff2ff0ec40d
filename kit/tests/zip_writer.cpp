/*
 * Assembles a zip archive in a string. WriteZip makes one pass over the items, adding each local
 * header with its data to the output and the matching directory record to a second string, then
 * appends that directory and the end record. Both records take their CRC and sizes from the same
 * variables, so damage asked for in a ZipItem appears in both alike.
 */
#include "kit/tests/zip_writer.h"

#define ZLIB_CONST
#include <zlib.h>

namespace kyt::kit::testing {
namespace {

// Low byte first, as zip stores numbers; bits above the lower 16 are dropped.
void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::string Deflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits ask zlib for a raw stream, without header or checksum.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to
    // complete; the string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<const Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string WriteZip(const std::vector<ZipItem>& items) {
    std::string out;
    std::string directory;
    for (const ZipItem& item : items) {
        const std::string packed = item.deflate ? Deflate(item.data) : item.data;
        // The CRC covers the unpacked data, also for a deflated item.
        uint32_t crc =
            static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(item.data.data()),
                                        static_cast<uInt>(item.data.size())));
        if (item.badCrc) {
            crc ^= 0x1;
        }
        const uint32_t size =
            item.declaredSize != 0 ? item.declaredSize : static_cast<uint32_t>(item.data.size());
        // A stored item repeats the declared size here, so its two sizes stay equal even when it
        // is wrong; a deflated one keeps its true packed size.
        const uint32_t packedSize = item.deflate ? static_cast<uint32_t>(packed.size()) : size;
        // Taken before the local header is appended, since the directory record must point at that
        // header's first byte.
        const auto offset = static_cast<uint32_t>(out.size());
        const uint16_t method = item.deflate ? 8 : 0;
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, method);
        Put16(out, 0);
        Put16(out, 0x21);  // 1980-01-01
        Put32(out, crc);
        Put32(out, packedSize);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(item.name.size()));
        Put16(out, 0);
        out += item.name;
        out += packed;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, packedSize);
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(item.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += item.name;
    }
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(items.size()));
    Put16(out, static_cast<uint32_t>(items.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

}  // namespace kyt::kit::testing
