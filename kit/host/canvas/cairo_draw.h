// The drawing operations of the host canvas, over a cairo context: rectangles, pictures
// scaled from a source rectangle and pango text in a box.
#pragma once

#include <cairo.h>

#include <memory>

#include <cstdint>
#include <string>

namespace kyt::kit::host {

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class TextAlign { kStart, kCentre, kEnd };

struct TextStyle {
    std::string face;  // the skin's face name; HostFontFamilies maps it
    int pixelSize = 12;
    bool bold = false;
    bool underline = false;
    uint32_t argb = 0xFF000000;
    TextAlign horizontal = TextAlign::kStart;
    TextAlign vertical = TextAlign::kCentre;
    bool singleLine = true;    // else wrapped at the box's width
    bool endEllipsis = false;  // "..." where a line does not fit
};

// 0xAARRGGBB as the skins write colours.
void FillBox(cairo_t* cr, const Box& box, uint32_t argb);
// `source` part of `picture` scaled into `target`; an empty source means the whole picture.
void DrawPicture(cairo_t* cr, cairo_surface_t* picture, const Box& source, const Box& target);
// UTF-8 text in `box`, cut at its edges.
void DrawTextBox(cairo_t* cr, const std::string& utf8, const Box& box, const TextStyle& style);
// The width and height one line takes in that style (for carets and alignment).
Box MeasureTextLine(cairo_t* cr, const std::string& utf8, const TextStyle& style);

}  // namespace kyt::kit::host
