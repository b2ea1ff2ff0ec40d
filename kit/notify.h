// Notifications from controls to the window: "click", "textchanged", "selectchanged",
// "setfocus", "killfocus", and from lists "itemselect" and "itemactivate" (wParam: the
// row's index).
#pragma once

#include <cstdint>
#include <string>

#include "kit/geometry.h"

namespace kyt::kit {

class Control;

constexpr const char* kNotifyClick = "click";
constexpr const char* kNotifyTextChanged = "textchanged";
constexpr const char* kNotifySelectChanged = "selectchanged";
constexpr const char* kNotifySetFocus = "setfocus";
constexpr const char* kNotifyKillFocus = "killfocus";
constexpr const char* kNotifyItemSelect = "itemselect";
constexpr const char* kNotifyItemActivate = "itemactivate";

struct Notify {
    std::string type;
    Control* sender = nullptr;
    Point point;  // the mouse, in window coordinates
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void OnNotify(Notify& notify) = 0;
};

}  // namespace kyt::kit
