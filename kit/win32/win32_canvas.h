// The Canvas of one paint pass on Windows: GDI over the memory DC of the window's back
// buffer, pictures blended with AlphaBlend, text with DrawTextW.
#pragma once

#include <vector>

#include "kit/platform.h"
#include "kit/win32/win32_api.h"
#include "kit/win32/win32_fonts.h"

namespace kyt::kit::win32 {

class Win32Canvas : public kit::Canvas {
  public:
    // `dc` is a memory DC with the back buffer selected; its clip is restored at the end.
    Win32Canvas(HDC dc, FontCache& fonts);
    ~Win32Canvas() override;
    Win32Canvas(const Win32Canvas&) = delete;
    Win32Canvas& operator=(const Win32Canvas&) = delete;

    void FillRect(const Rect& rect, Color color) override;
    void DrawPicture(const Picture& picture, const Rect& source, const Rect& dest) override;
    void DrawText(const Rect& rect, std::u16string_view text, const FontSpec& font, Color color,
                  unsigned format) override;
    int MeasureText(std::u16string_view text, const FontSpec& font) override;
    void PushClip(const Rect& rect) override;
    void PopClip() override;

  private:
    void ApplyClip();
    void BlendFill(const Rect& rect, Color color);

    HDC dc_;
    HDC pictureDc_;
    FontCache& fonts_;
    HGDIOBJ originalFont_;
    std::vector<Rect> clips_;
};

}  // namespace kyt::kit::win32
