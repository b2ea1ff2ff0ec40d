// Pictures of the Windows platform: decoded once by GDI+ into a premultiplied 32-bit DIB
// section, so a paint only blends it (AlphaBlend) and never decodes again.
#pragma once

#include <memory>
#include <string_view>

#include "kit/platform.h"
#include "kit/win32/win32_api.h"

namespace kyt::kit::win32 {

class Win32Picture : public kit::Picture {
  public:
    Win32Picture(HBITMAP bitmap, int width, int height)
        : bitmap_(bitmap), width_(width), height_(height) {}
    ~Win32Picture() override;
    Win32Picture(const Win32Picture&) = delete;
    Win32Picture& operator=(const Win32Picture&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    HBITMAP Bitmap() const { return bitmap_; }

  private:
    HBITMAP bitmap_;
    int width_;
    int height_;
};

// PNG (or any picture GDI+ reads) to a picture; null for other bytes or without GDI+.
std::unique_ptr<kit::Picture> DecodeWithGdiplus(std::string_view bytes);

// A top-down 32-bit DIB section of width x height; `bits` gets its pixels. Null on failure.
HBITMAP CreateDib(int width, int height, void** bits);

}  // namespace kyt::kit::win32
