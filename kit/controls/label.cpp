/*
 * Draws one line of text inside the control's rectangle less the text padding, in a colour chosen
 * from its state. Markup sets the alignment, padding and state colours, and other attributes go on
 * to Control. Drawing passes through DrawTextIn, which takes the text as an argument so that a
 * derived class can show something other than the stored text.
 */
#include "kit/controls/label.h"

#include "kit/markup/values.h"
#include "kit/paint_manager.h"

namespace kyt::kit {
namespace {

// align="..." words to DT_* bits; false for an unknown word.
bool ParseAlign(std::string_view value, unsigned& format) {
    unsigned horizontal = kTextLeft;
    unsigned vertical = kTextVCenter;
    std::size_t start = 0;
    // Splits on commas and spaces. "left, top" yields an empty word between the two separators,
    // which is ignored. Later words win on their own axis, and an empty value gives the defaults.
    while (start <= value.size()) {
        std::size_t end = value.find_first_of(", ", start);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        const std::string_view word = value.substr(start, end - start);
        if (word == "left") {
            horizontal = kTextLeft;
        } else if (word == "center") {
            horizontal = kTextCenter;
        } else if (word == "right") {
            horizontal = kTextRight;
        } else if (word == "top") {
            vertical = kTextTop;
        } else if (word == "vcenter") {
            vertical = kTextVCenter;
        } else if (word == "bottom") {
            vertical = kTextBottom;
        } else if (!word.empty()) {
            return false;
        }
        start = end + 1;
    }
    // Written only once every word is known, so a bad value leaves the old format. On Windows,
    // vertical centring and bottom alignment take effect only together with the single-line bit.
    format = horizontal | vertical | kTextSingleLine;
    return true;
}

}  // namespace

Color Label::CurrentTextColor() const {
    // Zero means no colour was set for the state. An inactive label never takes the hot colour,
    // even with the mouse on it, and falls back to the plain text colour.
    if (!IsActive() && disabledTextColor_ != 0) {
        return disabledTextColor_;
    }
    if (IsActive() && IsHot() && hotTextColor_ != 0) {
        return hotTextColor_;
    }
    return GetTextColor();
}

bool Label::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "align") {
        return ParseAlign(value, format_);
    }
    if (name == "textpadding") {
        return ParseRect(value, textPadding_);
    }
    if (name == "disabledtextcolor") {
        return ParseColor(value, disabledTextColor_);
    }
    if (name == "hottextcolor") {
        return ParseColor(value, hotTextColor_);
    }
    return Control::SetAttribute(name, value);
}

void Label::PaintText(Canvas& canvas) {
    DrawTextIn(canvas, TextRect(), GetText());
}

void Label::DrawTextIn(Canvas& canvas, const Rect& rect, std::u16string_view text) {
    if (text.empty() || GetManager() == nullptr) {
        return;
    }
    canvas.DrawText(rect, text, GetManager()->GetFont(GetFont()), CurrentTextColor(), format_);
}

}  // namespace kyt::kit
