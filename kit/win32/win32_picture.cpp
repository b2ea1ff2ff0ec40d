#include "kit/win32/win32_picture.h"

#include <objbase.h>
#include <objidl.h>

#include <gdiplus.h>
#include <cstdint>
#include <cstring>

namespace kyt::kit::win32 {
namespace {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

// GDI+ is started once for the process and left running: pictures are decoded on any
// thread, and shutting it down at exit would race the last window's pictures.
bool GdiplusStarted() {
    static const bool started = [] {
        gp::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return gp::GdiplusStartup(&token, &input, nullptr) == gp::Ok;
    }();
    return started;
}

// The decoder reads the stream lazily: both live until the pixels are copied out.
struct Decoded {
    IStream* stream = nullptr;
    gp::GpBitmap* bitmap = nullptr;
    ~Decoded() {
        if (bitmap != nullptr) {
            flat::GdipDisposeImage(bitmap);
        }
        if (stream != nullptr) {
            stream->Release();
        }
    }
};

constexpr int kLargestSide = 16384;

// A stream over a copy of the bytes. CreateStreamOnHGlobal rather than SHCreateMemStream:
// Windows XP and Server 2003 export the latter from shlwapi by ordinal only, and a program
// importing it by name would not start there.
IStream* StreamOver(std::string_view bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* target = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (target == nullptr) {
        if (memory != nullptr) {
            GlobalFree(memory);
        }
        return nullptr;
    }
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
        GlobalFree(memory);
        return nullptr;
    }
    return stream;  // frees the memory when released
}

HBITMAP CopyPremultiplied(gp::GpBitmap* bitmap, int width, int height) {
    gp::Rect whole(0, 0, width, height);
    gp::BitmapData data{};
    if (flat::GdipBitmapLockBits(bitmap, &whole, gp::ImageLockModeRead, PixelFormat32bppPARGB,
                                 &data) != gp::Ok) {
        return nullptr;
    }
    void* bits = nullptr;
    HBITMAP dib = CreateDib(width, height, &bits);
    if (dib != nullptr) {
        const auto rowBytes = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(bits) + rowBytes * static_cast<std::size_t>(y),
                        static_cast<const std::uint8_t*>(data.Scan0) +
                            static_cast<std::ptrdiff_t>(data.Stride) * y,
                        rowBytes);
        }
    }
    flat::GdipBitmapUnlockBits(bitmap, &data);
    return dib;
}

}  // namespace

Win32Picture::~Win32Picture() {
    DeleteObject(bitmap_);
}

HBITMAP CreateDib(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: rows in reading order
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

std::unique_ptr<kit::Picture> DecodeWithGdiplus(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX || !GdiplusStarted()) {
        return nullptr;
    }
    Decoded decoded;
    decoded.stream = StreamOver(bytes);
    if (decoded.stream == nullptr ||
        flat::GdipCreateBitmapFromStream(decoded.stream, &decoded.bitmap) != gp::Ok) {
        return nullptr;
    }
    UINT width = 0;
    UINT height = 0;
    flat::GdipGetImageWidth(decoded.bitmap, &width);
    flat::GdipGetImageHeight(decoded.bitmap, &height);
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
        return nullptr;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    HBITMAP dib = CopyPremultiplied(decoded.bitmap, w, h);
    if (dib == nullptr) {
        return nullptr;
    }
    return std::make_unique<Win32Picture>(dib, w, h);
}

}  // namespace kyt::kit::win32
