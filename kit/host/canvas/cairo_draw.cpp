/*
 * Draws filled boxes, parts of pictures and text on a cairo context, and measures text with Pango.
 * The drawing calls save the context and restore it, so their clip, scale and colour do not reach
 * the caller's next drawing. Drawing and measuring text share MakeLayout, so both use the same
 * font settings; DrawTextBox then adds wrapping, ellipsis and alignment.
 */
#include "kit/host/canvas/cairo_draw.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

#include "kit/host/canvas/font_map.h"

namespace kyt::kit::host {
namespace {

void SetColour(cairo_t* cr, uint32_t argb) {
    // Alpha is the top byte and the colour is not premultiplied: 0x80FF0000 gives red 1.0 with an
    // alpha of 128/255, about 0.5.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

struct LayoutRelease {
    // A PangoLayout is a GObject, so it is released by dropping its reference, not with delete.
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutRelease>;

// Builds a layout for one line with no width set, which is what MeasureTextLine needs; DrawTextBox
// loosens it for text of several lines.
LayoutPtr MakeLayout(cairo_t* cr, const std::string& utf8, const TextStyle& style) {
    LayoutPtr layout(pango_cairo_create_layout(cr));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, HostFontFamilies(style.face).c_str());
    // Skin sizes are pixels (a Windows font height), not points.
    pango_font_description_set_absolute_size(font, style.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    // The layout has taken its own copy of the description, so this one can be freed.
    pango_font_description_free(font);
    if (style.underline) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout.get(), attributes);
        // The layout holds its own reference to the list, so only ours is dropped.
        pango_attr_list_unref(attributes);
    }
    // In this mode a line break in the text does not start a new line.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

// With room 100 and used 40, centring gives 30 and the end gives 60. Content larger than the room
// gives a negative offset: 20 and 50 give -15, so both sides stick out and the caller's clip cuts
// them.
int Offset(TextAlign align, int room, int used) {
    switch (align) {
        case TextAlign::kCentre:
            return (room - used) / 2;
        case TextAlign::kEnd:
            return room - used;
        default:
            return 0;
    }
}

}  // namespace

void FillBox(cairo_t* cr, const Box& box, uint32_t argb) {
    cairo_save(cr);
    SetColour(cr, argb);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawPicture(cairo_t* cr, cairo_surface_t* picture, const Box& source, const Box& target) {
    const int pictureWidth = cairo_image_surface_get_width(picture);
    const int pictureHeight = cairo_image_surface_get_height(picture);
    Box from = source;
    // A source without a positive width and height stands for the whole picture.
    if (from.width <= 0 || from.height <= 0) {
        from = Box{0, 0, pictureWidth, pictureHeight};
    }
    // A source part reaching past the picture keeps only what the picture has.
    from.x = std::clamp(from.x, 0, pictureWidth);
    from.y = std::clamp(from.y, 0, pictureHeight);
    // In a picture 100 wide, a part at x 90 with width 30 keeps 10 columns. The target does not
    // shrink with it, so those 10 columns are stretched over its full width.
    from.width = std::min(from.width, pictureWidth - from.x);
    from.height = std::min(from.height, pictureHeight - from.y);
    // Leaving here also keeps the scale below from dividing by zero.
    if (from.width <= 0 || from.height <= 0 || target.width <= 0 || target.height <= 0) {
        return;
    }
    // Sampling stays inside the source part: its neighbours in the picture never bleed in.
    cairo_surface_t* part =
        cairo_surface_create_for_rectangle(picture, from.x, from.y, from.width, from.height);
    cairo_save(cr);
    // The clip is set in the caller's coordinates, so it must come before the translate and scale.
    // After those, one unit is one source pixel: 10 pixels drawn 40 wide give a scale of 4.
    cairo_rectangle(cr, target.x, target.y, target.width, target.height);
    cairo_clip(cr);
    cairo_translate(cr, target.x, target.y);
    cairo_scale(cr, static_cast<double>(target.width) / from.width,
                static_cast<double>(target.height) / from.height);
    cairo_set_source_surface(cr, part, 0, 0);
    // Stretched edges take their own pixels, not the transparent outside.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    // The pattern made from this surface keeps its own reference while it is in use, so dropping
    // ours last frees the part.
    cairo_surface_destroy(part);
}

void DrawTextBox(cairo_t* cr, const std::string& utf8, const Box& box, const TextStyle& style) {
    if (utf8.empty() || box.width <= 0 || box.height <= 0) {
        return;
    }
    LayoutPtr layout = MakeLayout(cr, utf8, style);
    if (!style.singleLine) {
        pango_layout_set_single_paragraph_mode(layout.get(), FALSE);
        // Lines break between words, and inside a word only when it does not fit a line by itself.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    // Wrapping and ellipsis both need a width to work against. A single line without ellipsis gets
    // none, keeps its natural length and is cut by the clip.
    if (!style.singleLine || style.endEllipsis) {
        pango_layout_set_width(layout.get(), box.width * PANGO_SCALE);
    }
    if (style.endEllipsis) {
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout.get(),
                               style.horizontal == TextAlign::kCentre ? PANGO_ALIGN_CENTER
                               : style.horizontal == TextAlign::kEnd  ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    // With no width set Pango returns -1 here, and the measured width is used. Otherwise taking
    // the box width makes the horizontal Offset 0, so the text is not shifted twice.
    if (pango_layout_get_width(layout.get()) > 0) {
        width = box.width;  // the layout aligns inside the box itself
    }
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    SetColour(cr, style.argb);
    // The position is the layout's top left corner, not the baseline. Centred text taller than its
    // box therefore loses some of its top and bottom.
    cairo_move_to(cr, box.x + Offset(style.horizontal, box.width, width),
                  box.y + Offset(style.vertical, box.height, height));
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

// No width is set, so the result is the full length, even for a style that DrawTextBox would wrap
// or shorten. Only the width and height are filled in.
Box MeasureTextLine(cairo_t* cr, const std::string& utf8, const TextStyle& style) {
    LayoutPtr layout = MakeLayout(cr, utf8, style);
    Box size;
    pango_layout_get_pixel_size(layout.get(), &size.width, &size.height);
    return size;
}

}  // namespace kyt::kit::host
