// An option that always toggles, on its own (it has no group): "click", then
// "selectchanged". A skin may give it pictures like any option; without normal and
// selected pictures it draws a small box, ticked while selected, with the text right of it.
#pragma once

#include "kit/controls/option.h"

namespace kyt::kit {

class CheckBox : public Option {
  public:
    std::string_view Kind() const override { return "checkbox"; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    // The side of the box drawn without pictures, and the gap between it and the text.
    static constexpr int kBoxSize = 13;
    static constexpr int kBoxGap = 4;

  protected:
    void PaintStateImage(Canvas& canvas) override;
    void PaintText(Canvas& canvas) override;

  private:
    bool DrawsBox() const { return GetNormalImage().empty() && GetSelectedImage().empty(); }
    Rect BoxRect() const;
};

}  // namespace kyt::kit
