// A label that can be pressed: hot while the mouse is over it, pushed while the button is
// held on it, and a "click" notification when the button is released over it while it is
// enabled.
#pragma once

#include "kit/controls/label.h"

namespace kyt::kit {

class Button : public Label {
  public:
    std::string_view Kind() const override { return "button"; }
    bool IsMouseTarget() const override { return true; }
    void DoEvent(const ControlEvent& event) override;

  protected:
    // Called on a completed click (the manager has checked enabled and same control).
    virtual void Activate();
};

}  // namespace kyt::kit
