/*
 * Translates the kit's drawing calls into the cairo helpers: edge rectangles become position and
 * size, format bits become a text style, and UTF-16 becomes UTF-8. The context is borrowed, and
 * its save stack is shared with the caller, so clips are counted and the canvas undoes just those
 * it pushed.
 */
#include "kit/host/canvas/host_canvas.h"

#include "kit/host/canvas/cairo_draw.h"
#include "platform/utf8.h"

namespace kyt::kit::host {
namespace {

Box BoxOf(const Rect& rect) {
    return Box{rect.left, rect.top, rect.Width(), rect.Height()};
}

TextStyle StyleOf(const FontSpec& font, Color color, unsigned format) {
    TextStyle style;
    style.face = font.face;
    style.pixelSize = font.size;
    style.bold = font.bold;
    style.underline = font.underline;
    style.argb = color;
    // Centre wins when both the centre and right bits are set, and no bit means start; the
    // vertical choice below works the same way.
    style.horizontal = (format & kTextCenter) != 0  ? TextAlign::kCentre
                       : (format & kTextRight) != 0 ? TextAlign::kEnd
                                                    : TextAlign::kStart;
    style.vertical = (format & kTextVCenter) != 0  ? TextAlign::kCentre
                     : (format & kTextBottom) != 0 ? TextAlign::kEnd
                                                   : TextAlign::kStart;
    style.singleLine = (format & kTextSingleLine) != 0;
    style.endEllipsis = (format & kTextEndEllipsis) != 0;
    return style;
}

}  // namespace

HostCanvas::~HostCanvas() {
    // Clips left open would stay in force on the caller's context, which outlives this object.
    while (clips_ > 0) {
        PopClip();
    }
}

void HostCanvas::FillRect(const Rect& rect, Color color) {
    FillBox(cr_, BoxOf(rect), color);
}

void HostCanvas::DrawPicture(const kit::Picture& picture, const Rect& source, const Rect& dest) {
    // Every picture of this platform comes from HostPlatform::DecodePicture.
    const auto& host = static_cast<const HostPicture&>(picture);
    // Qualified, because the member of the same name hides the free function.
    kyt::kit::host::DrawPicture(cr_, host.surface(), BoxOf(source), BoxOf(dest));
}

void HostCanvas::DrawText(const Rect& rect, std::u16string_view text, const FontSpec& font,
                          Color color, unsigned format) {
    DrawTextBox(cr_, os::Utf16ToUtf8(text), BoxOf(rect), StyleOf(font, color, format));
}

int HostCanvas::MeasureText(std::u16string_view text, const FontSpec& font) {
    return MeasureTextLine(cr_, os::Utf16ToUtf8(text), StyleOf(font, 0, kTextSingleLine)).width;
}

void HostCanvas::PushClip(const Rect& rect) {
    // The save comes before the clip so that the matching restore brings back the earlier one.
    // cairo_clip intersects with the current region, so a nested clip can only narrow it.
    cairo_save(cr_);
    cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr_);
    ++clips_;
}

void HostCanvas::PopClip() {
    // A surplus pop is ignored; restoring here would undo a save made by the caller.
    if (clips_ > 0) {
        cairo_restore(cr_);
        --clips_;
    }
}

}  // namespace kyt::kit::host
