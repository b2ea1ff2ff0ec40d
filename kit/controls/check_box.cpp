/*
 * Draws a check box by hand when the skin gives neither a normal nor a selected picture, and
 * otherwise leaves state image and text to Option. The box and the text are both placed from
 * TextRect, so they move together.
 */
#include "kit/controls/check_box.h"

#include <algorithm>

namespace kyt::kit {
namespace {

// The tick as 2x2 dots along its two strokes, relative to the box's top-left.
constexpr Point kTickDots[] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}, {10, 3}};

void FrameRect(Canvas& canvas, const Rect& r, Color color) {
    canvas.FillRect({r.left, r.top, r.right, r.top + 1}, color);
    canvas.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, color);
    canvas.FillRect({r.left, r.top, r.left + 1, r.bottom}, color);
    canvas.FillRect({r.right - 1, r.top, r.right, r.bottom}, color);
}

}  // namespace

bool CheckBox::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "group") {
        return false;  // a check box stands alone
    }
    return Option::SetAttribute(name, value);
}

Rect CheckBox::BoxRect() const {
    const Rect area = TextRect();
    // The box shrinks with a low text area and is centred in it: height 20 gives side 13 and an
    // offset of 3, height 9 gives side 9 and offset 0.
    const int side = std::min(kBoxSize, std::max(0, area.Height()));
    const int top = area.top + (area.Height() - side) / 2;
    return {area.left, top, area.left + side, top + side};
}

void CheckBox::PaintStateImage(Canvas& canvas) {
    if (!DrawsBox()) {
        Option::PaintStateImage(canvas);
        return;
    }
    const Rect box = BoxRect();
    if (box.Empty()) {
        return;
    }
    const Color color = CurrentTextColor();
    canvas.FillRect(box.Deflate({1, 1, 1, 1}), 0xFFFFFFFF);
    FrameRect(canvas, box, color);
    if (!IsSelected()) {
        return;
    }
    // The tick dots are laid out for the full 13-pixel box; the clip keeps them off the frame when
    // the box is smaller.
    canvas.PushClip(box.Deflate({1, 1, 1, 1}));
    for (const Point& dot : kTickDots) {
        const int x = box.left + dot.x;
        const int y = box.top + dot.y;
        canvas.FillRect({x, y, x + 2, y + 2}, color);
    }
    canvas.PopClip();
}

void CheckBox::PaintText(Canvas& canvas) {
    if (!DrawsBox()) {
        Option::PaintText(canvas);
        return;
    }
    Rect area = TextRect();
    // Text starts 17 pixels in; the min keeps a narrow area from getting its left edge beyond its
    // right.
    area.left = std::min(area.right, area.left + kBoxSize + kBoxGap);
    DrawTextIn(canvas, area, GetText());
}

}  // namespace kyt::kit
