// The kit's Canvas and Picture on the host: cairo over the window's off-screen image.
#pragma once

#include <cairo.h>

#include "kit/host/canvas/cairo_png.h"
#include "kit/platform.h"

namespace kyt::kit::host {

class HostPicture : public kit::Picture {
  public:
    explicit HostPicture(SurfacePtr surface) : surface_(std::move(surface)) {}
    int Width() const override { return cairo_image_surface_get_width(surface_.get()); }
    int Height() const override { return cairo_image_surface_get_height(surface_.get()); }
    cairo_surface_t* surface() const { return surface_.get(); }

  private:
    SurfacePtr surface_;
};

class HostCanvas : public kit::Canvas {
  public:
    // Draws through `cr`, which the caller owns; clips pushed here are popped by the end.
    explicit HostCanvas(cairo_t* cr) : cr_(cr) {}
    ~HostCanvas() override;
    HostCanvas(const HostCanvas&) = delete;
    HostCanvas& operator=(const HostCanvas&) = delete;

    void FillRect(const Rect& rect, Color color) override;
    void DrawPicture(const kit::Picture& picture, const Rect& source, const Rect& dest) override;
    void DrawText(const Rect& rect, std::u16string_view text, const FontSpec& font, Color color,
                  unsigned format) override;
    int MeasureText(std::u16string_view text, const FontSpec& font) override;
    void PushClip(const Rect& rect) override;
    void PopClip() override;

  private:
    cairo_t* cr_;
    int clips_ = 0;
};

}  // namespace kyt::kit::host
