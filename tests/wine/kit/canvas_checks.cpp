/*
 * Decodes a small PNG through the platform, paints into a memory bitmap and compares single pixels
 * with values worked out by hand. CheckPlatformCanvas decodes first and passes the picture to
 * CheckPicture; if decoding fails, it returns before both painting checks. Each painting check has
 * its own white Surface and font cache, and its canvas is destroyed before the pixels are read.
 */
#include "kit/win32/win32_api.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/platform.h"
#include "kit/win32/win32_canvas.h"
#include "kit/win32/win32_fonts.h"
#include "kit/win32/win32_picture.h"
#include "tests/wine/kit/kit_checks.h"
#include "tests/wine/smoke/check.h"

namespace kyt::wine {
namespace {

// 2 x 2 RGBA: opaque red, blue at alpha 128 / transparent, opaque green.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
    0x42, 0x0d, 0x0c, 0x60, 0xf0, 0x9f, 0xe1, 0x3f, 0x00, 0x32, 0xe4, 0x05, 0x7c, 0xad, 0xe9, 0x54,
    0xdd, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr int kSide = 64;

// A white DIB to paint into, read back pixel by pixel.
struct Surface {
    // The initialisers run in declaration order, so the context and the bitmap exist before
    // SelectObject joins them.
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = kit::win32::CreateDib(kSide, kSide, &bits);
    HGDIOBJ original = SelectObject(dc, bitmap);

    Surface() {
        const RECT all{0, 0, kSide, kSide};
        ::FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        // A bitmap still selected into a context cannot be deleted, so the original goes back
        // first.
        SelectObject(dc, original);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // 0xRRGGBB of one pixel (GDI may leave the alpha byte at 0).
    uint32_t At(int x, int y) const {
        // GDI may batch its drawing; without the flush the memory could be read before the last
        // paint reached it.
        GdiFlush();
        // Row 0 is the top one and a pixel takes 32 bits: (14, 25) is element 25 * 64 + 14 = 1614.
        // Nothing checks the range, so x and y must be within 0..63.
        return static_cast<const uint32_t*>(bits)[y * kSide + x] & 0xFFFFFFu;
    }
};

// Allows each channel a difference of 6 for rounding in the blend: 0x80 passes for 0x7F, but 0xF8
// fails for 0xFF.
bool Near(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 6) {
            return false;
        }
    }
    return true;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
    return text;
}

// A near match passes the expected text twice, so CheckEqual sees equal strings; otherwise the
// real colour appears in the failure.
#define KYT_CHECK_PIXEL(surface, x, y, expected)                                      \
    ::kyt::wine::CheckEqual(                                                          \
        Near((surface).At(x, y), expected) ? Hex(expected) : Hex((surface).At(x, y)), \
        Hex(expected), "pixel " #x "," #y, __FILE__, __LINE__)

// The picture scaled from 2 x 2 into 20 x 20 at 10,10: each pixel a 10 x 10 block, alpha
// blended over white.
void CheckPicture(const kit::Picture& picture) {
    Surface surface;
    kit::win32::FontCache fonts;
    {
        kit::win32::Win32Canvas canvas(surface.dc, fonts);
        canvas.DrawPicture(picture, kit::Rect{0, 0, 2, 2}, kit::Rect{10, 10, 30, 30});
    }
    KYT_CHECK_PIXEL(surface, 14, 14, 0xFF0000u);
    // Blue at alpha 128 over white: red and green become 255 * 127 / 255 = 127 (0x7F), blue stays
    // 0xFF.
    KYT_CHECK_PIXEL(surface, 25, 14, 0x7F7FFFu);
    KYT_CHECK_PIXEL(surface, 14, 25, 0xFFFFFFu);
    KYT_CHECK_PIXEL(surface, 25, 25, 0x00FF00u);
    KYT_CHECK_PIXEL(surface, 5, 5, 0xFFFFFFu);
}

// Fills opaque and half transparent, the clip keeping a fill inside, and dark text.
void CheckFillsClipsAndText() {
    Surface surface;
    kit::win32::FontCache fonts;
    {
        kit::win32::Win32Canvas canvas(surface.dc, fonts);
        canvas.FillRect(kit::Rect{0, 0, 10, 10}, 0xFF2684F0u);
        canvas.FillRect(kit::Rect{10, 0, 20, 10}, 0x80FF0000u);
        canvas.PushClip(kit::Rect{0, 20, 10, 30});
        canvas.PushClip(kit::Rect{5, 0, 64, 64});  // nested: only 5..10 x 20..30 is left
        canvas.FillRect(kit::Rect{0, 0, 64, 64}, 0xFF00FF00u);
        canvas.PopClip();
        canvas.PopClip();
        kit::FontSpec font;
        font.face = "微软雅黑";
        font.size = 16;
        font.bold = true;
        canvas.DrawText(kit::Rect{0, 32, 64, 64}, u"安装", font, 0xFF000000u,
                        kit::kTextLeft | kit::kTextSingleLine);
        KYT_CHECK(canvas.MeasureText(u"安装", font) > 10);
    }
    KYT_CHECK_PIXEL(surface, 5, 5, 0x2684F0u);
    KYT_CHECK_PIXEL(surface, 15, 5, 0xFF7F7Fu);
    KYT_CHECK_PIXEL(surface, 7, 25, 0x00FF00u);
    // Inside the outer clip but left of the inner one; x = 12 below is the reverse case. Both stay
    // white only if nested clips intersect.
    KYT_CHECK_PIXEL(surface, 3, 25, 0xFFFFFFu);
    KYT_CHECK_PIXEL(surface, 12, 25, 0xFFFFFFu);
    // Counting starts at row 32, below the fills: as packed numbers the green 0x00FF00 and the
    // blue 0x2684F0 are also less than 0x404040 and would count as text.
    int dark = 0;
    for (int y = 32; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            dark += surface.At(x, y) < 0x404040u ? 1 : 0;
        }
    }
    KYT_CHECK(dark > 20);
}

}  // namespace

void CheckPlatformCanvas() {
    kit::Platform& platform = kit::CurrentPlatform();
    KYT_CHECK(platform.DecodePicture("not a picture") == nullptr);
    KYT_CHECK(platform.DecodePicture("") == nullptr);
    // The length is given explicitly because the PNG holds zero bytes and has no terminator.
    const auto picture =
        platform.DecodePicture(std::string_view(reinterpret_cast<const char*>(kPng), sizeof kPng));
    if (!KYT_CHECK(picture != nullptr)) {
        return;
    }
    KYT_CHECK_EQ(picture->Width(), 2);
    KYT_CHECK_EQ(picture->Height(), 2);
    CheckPicture(*picture);
    CheckFillsClipsAndText();
}

}  // namespace kyt::wine
