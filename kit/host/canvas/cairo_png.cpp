/*
 * Feeds cairo's PNG reader from a byte view and gathers its writer's output in a string, through
 * two callbacks that receive their state as an untyped pointer. Decoding checks the header first
 * and then lets cairo pull chunks; encoding lets cairo push them. A failure comes out as a null
 * surface or an empty string, not as a partial result.
 */
#include "kit/host/canvas/cairo_png.h"

#include <cstdint>
#include <cstring>

namespace kyt::kit::host {
namespace {

struct ReadCursor {
    std::string_view bytes;
    std::size_t at = 0;
};

cairo_status_t ReadChunk(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    // The cursor moves only after this check passes, so it stays within the size and the unsigned
    // subtraction cannot wrap.
    if (cursor->bytes.size() - cursor->at < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, cursor->bytes.data() + cursor->at, length);
    cursor->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WriteChunk(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

uint32_t BigEndian32(const unsigned char* p) {
    // Each byte is widened before its shift, as 0x80 << 24 would not fit an int. Bytes 00 00 01 40
    // give 320.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// The signature and the IHDR's size, read before cairo allocates the pixels: a skin's
// picture is small, and a header claiming gigabytes is refused rather than tried.
bool PlausibleHeader(std::string_view bytes) {
    constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr uint32_t kMaxSide = 8192;
    // 24 bytes reach the end of the height: signature 8, chunk length 4, type 4, width 4, height
    // 4.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t width = BigEndian32(p + 16);
    const uint32_t height = BigEndian32(p + 20);
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace

SurfacePtr DecodePng(std::string_view bytes) {
    if (!PlausibleHeader(bytes)) {
        return nullptr;
    }
    ReadCursor cursor{bytes, 0};
    SurfacePtr surface(cairo_image_surface_create_from_png_stream(ReadChunk, &cursor));
    // Cairo reports a failure through an error surface rather than a null pointer, so the status
    // has to be asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    return surface;
}

std::string EncodePng(cairo_surface_t* surface) {
    std::string out;
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png_stream(surface, WriteChunk, &out) != CAIRO_STATUS_SUCCESS) {
        return {};
    }
    return out;
}

}  // namespace kyt::kit::host
