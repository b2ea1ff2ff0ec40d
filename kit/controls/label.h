// A control that shows its text: alignment, text padding and per-state text colours.
#pragma once

#include "kit/controls/control.h"

namespace kyt::kit {

class Label : public Control {
  public:
    std::string_view Kind() const override { return "label"; }

    // align="left|center|right" (and "top|vcenter|bottom"); single line, vertically
    // centred by default.
    unsigned TextFormat() const { return format_; }
    void SetTextFormat(unsigned format) { format_ = format; }
    const Rect& TextPadding() const { return textPadding_; }
    void SetTextPadding(const Rect& padding) { textPadding_ = padding; }
    void SetDisabledTextColor(Color color) { disabledTextColor_ = color; }
    void SetHotTextColor(Color color) { hotTextColor_ = color; }
    // The colour the text is drawn in now.
    Color CurrentTextColor() const;

    bool SetAttribute(std::string_view name, std::string_view value) override;

  protected:
    void PaintText(Canvas& canvas) override;
    Rect TextRect() const { return GetPos().Deflate(textPadding_); }
    // `text` in the label's font, colour and format inside `rect`.
    void DrawTextIn(Canvas& canvas, const Rect& rect, std::u16string_view text);

  private:
    unsigned format_ = kTextLeft | kTextVCenter | kTextSingleLine;
    Rect textPadding_;
    Color disabledTextColor_ = 0;  // 0: the text colour
    Color hotTextColor_ = 0;
};

}  // namespace kyt::kit
