/*
 * Draws the kit's rectangles, pictures and text with GDI on a DC it borrows, and changes that DC's
 * font, clip and colours on the way. The destructor puts back the font and lifts the clip. A
 * second DC, owned here, holds the source bitmap during a blend; each blend selects its bitmap and
 * takes it out again, so none stays selected between calls. Clips form a stack whose top is the
 * area in force.
 */
#include "kit/win32/win32_canvas.h"

#include <algorithm>

#include "kit/win32/win32_picture.h"

namespace kyt::kit::win32 {
namespace {

COLORREF RgbOf(Color color) {
    // Color is 0xAARRGGBB while COLORREF has red in the low byte: 0xFF102030 becomes 0x00302010.
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

BYTE AlphaOf(Color color) {
    return static_cast<BYTE>(color >> 24);
}

// The result can be empty or inverted when the rectangle lies outside the bounds, so the caller
// has to test Empty.
Rect Clamped(const Rect& rect, int width, int height) {
    return Rect{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                std::min(rect.bottom, height)};
}

}  // namespace

Win32Canvas::Win32Canvas(HDC dc, FontCache& fonts)
    : dc_(dc),
      pictureDc_(CreateCompatibleDC(dc)),
      fonts_(fonts),
      originalFont_(GetCurrentObject(dc, OBJ_FONT)) {
    SetBkMode(dc_, TRANSPARENT);
}

Win32Canvas::~Win32Canvas() {
    // The cache owns the fonts selected here and deletes them later; GDI needs them out of the DC
    // by then.
    SelectObject(dc_, originalFont_);
    SelectClipRgn(dc_, nullptr);
    if (pictureDc_ != nullptr) {
        DeleteDC(pictureDc_);
    }
}

void Win32Canvas::FillRect(const Rect& rect, Color color) {
    const BYTE alpha = AlphaOf(color);
    if (rect.Empty() || alpha == 0) {
        return;
    }
    if (alpha != 0xFF) {
        BlendFill(rect, color);
        return;
    }
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    SetDCBrushColor(dc_, RgbOf(color));
    ::FillRect(dc_, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// A colour with part alpha: one pixel of it blended over the rectangle.
void Win32Canvas::BlendFill(const Rect& rect, Color color) {
    void* bits = nullptr;
    HBITMAP pixel = CreateDib(1, 1, &bits);
    if (pixel == nullptr || pictureDc_ == nullptr) {
        return;
    }
    *static_cast<DWORD*>(bits) = color & 0x00FFFFFFu;
    HGDIOBJ previous = SelectObject(pictureDc_, pixel);
    // The alpha is applied as one constant for the whole blend. The last field is 0, so the
    // pixel's own alpha byte is ignored and its colour needs no premultiplying.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, AlphaOf(color), 0};
    AlphaBlend(dc_, rect.left, rect.top, rect.Width(), rect.Height(), pictureDc_, 0, 0, 1, 1,
               blend);
    SelectObject(pictureDc_, previous);
    DeleteObject(pixel);
}

void Win32Canvas::DrawPicture(const Picture& picture, const Rect& source, const Rect& dest) {
    // Every picture of this platform comes from Win32Platform::DecodePicture.
    const auto& own = static_cast<const Win32Picture&>(picture);
    // AlphaBlend fails when the source rectangle reaches outside the bitmap, so it is cut to the
    // picture first.
    const Rect from = Clamped(source, own.Width(), own.Height());
    if (from.Empty() || dest.Empty() || pictureDc_ == nullptr) {
        return;
    }
    HGDIOBJ previous = SelectObject(pictureDc_, own.Bitmap());
    // AC_SRC_ALPHA expects colours already multiplied by their alpha, which is how the picture's
    // pixels are stored when decoded.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 0xFF, AC_SRC_ALPHA};
    AlphaBlend(dc_, dest.left, dest.top, dest.Width(), dest.Height(), pictureDc_, from.left,
               from.top, from.Width(), from.Height(), blend);
    SelectObject(pictureDc_, previous);
}

void Win32Canvas::DrawText(const Rect& rect, std::u16string_view text, const FontSpec& font,
                           Color color, unsigned format) {
    if (text.empty() || rect.Empty()) {
        return;
    }
    if (HFONT handle = fonts_.Get(font)) {
        SelectObject(dc_, handle);
    }
    SetTextColor(dc_, RgbOf(color));
    RECT area{rect.left, rect.top, rect.right, rect.bottom};
    // An "&" in a path is a character, not a mnemonic, as on the host.
    ::DrawTextW(dc_, Wide(text), static_cast<int>(text.size()), &area, format | DT_NOPREFIX);
}

int Win32Canvas::MeasureText(std::u16string_view text, const FontSpec& font) {
    if (text.empty()) {
        return 0;
    }
    if (HFONT handle = fonts_.Get(font)) {
        SelectObject(dc_, handle);
    }
    SIZE extent{};
    GetTextExtentPoint32W(dc_, Wide(text), static_cast<int>(text.size()), &extent);
    return static_cast<int>(extent.cx);
}

void Win32Canvas::PushClip(const Rect& rect) {
    // Stores the intersection with the clip below, so the top alone is the full limit and PopClip
    // need not recompute: (0,0,100,100) then (50,50,200,200) gives (50,50,100,100).
    clips_.push_back(clips_.empty() ? rect : clips_.back().Intersect(rect));
    ApplyClip();
}

void Win32Canvas::PopClip() {
    if (!clips_.empty()) {
        clips_.pop_back();
        ApplyClip();
    }
}

void Win32Canvas::ApplyClip() {
    if (clips_.empty()) {
        SelectClipRgn(dc_, nullptr);
        return;
    }
    const Rect& clip = clips_.back();
    // An empty clip needs a real, empty region to hide everything; a null region would remove the
    // clip instead.
    HRGN region = clip.Empty() ? CreateRectRgn(0, 0, 0, 0)
                               : CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
    SelectClipRgn(dc_, region);  // the DC keeps a copy
    DeleteObject(region);
}

}  // namespace kyt::kit::win32
