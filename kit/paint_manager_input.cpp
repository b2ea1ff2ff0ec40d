// The paint manager's input: hit testing, the caption, hot and pushed tracking, focus and
// the keyboard, turned into the controls' events.
#include "kit/paint_manager.h"

namespace kyt::kit {
namespace {

// The control a press focuses: the one pressed or the nearest parent that takes the focus
// (a list takes it for a press on one of its rows); null for none.
Control* FocusTargetOf(Control* pressed) {
    Control* c = pressed;
    while (c != nullptr && !c->WantsFocus()) {
        c = c->GetParent();
    }
    return c;
}

}  // namespace

bool PaintManager::MessageHandler(const Message& message, intptr_t& result) {
    if (layoutDirty_) {
        UpdateLayout();
    }
    result = 0;
    switch (message.id) {
        case kWmNcHitTest:
            result = HitTest(message.point);
            return true;
        case kWmMouseMove:
            OnMouseMove(message.point);
            return true;
        case kWmLButtonDown:
        case kWmLButtonDblClk:
            OnButtonDown(message.point, message.id == kWmLButtonDblClk);
            return true;
        case kWmLButtonUp:
            OnButtonUp(message.point);
            return true;
        case kWmMouseLeave:
            OnMouseLeave();
            return true;
        case kWmMouseWheel:
            return OnWheel(message.point, WheelDelta(message.wParam));
        case kWmKeyDown:
        case kWmChar:
            return OnKey(message);
        case kWmSize:
            NeedUpdate();
            Invalidate(Rect{});
            return false;
        default:
            return false;
    }
}

intptr_t PaintManager::HitTest(Point point) const {
    const Size size = window_ != nullptr ? window_->ClientSize() : initSize_;
    const bool inCaption = point.x >= caption_.left && point.x < size.cx - caption_.right &&
                           point.y >= caption_.top && point.y < caption_.bottom;
    if (!inCaption) {
        return kHtClient;
    }
    // A button, option or edit inside the caption keeps the mouse.
    return FindControlAt(point) != nullptr ? kHtClient : kHtCaption;
}

void PaintManager::SetHot(Control* control, Point point) {
    if (control != nullptr && !control->IsActive()) {
        control = nullptr;
    }
    if (control == hot_) {
        return;
    }
    if (Control* old = hot_) {
        hot_ = nullptr;
        old->DoEvent({ControlEvent::Kind::kMouseLeave, point, 0});
    }
    if (control != nullptr) {
        hot_ = control;
        control->DoEvent({ControlEvent::Kind::kMouseEnter, point, 0});
    }
}

void PaintManager::OnMouseMove(Point point) {
    lastMouse_ = point;
    if (pushed_ != nullptr) {
        // While the button is held only the pushed control can be hot, and only over itself.
        SetHot(pushed_->GetPos().Contains(point) ? pushed_ : nullptr, point);
        return;
    }
    SetHot(FindControlAt(point), point);
}

void PaintManager::OnButtonDown(Point point, bool doubleClick) {
    lastMouse_ = point;
    Control* target = FindControlAt(point);
    SetHot(target, point);
    SetFocus(FocusTargetOf(target));
    if (target == nullptr || !target->IsActive()) {
        return;
    }
    pushed_ = target;
    if (window_ != nullptr) {
        window_->SetCapture(true);
    }
    const auto kind =
        doubleClick ? ControlEvent::Kind::kDoubleClick : ControlEvent::Kind::kButtonDown;
    target->DoEvent({kind, point, 0});
}

void PaintManager::OnButtonUp(Point point) {
    lastMouse_ = point;
    Control* target = pushed_;
    if (target == nullptr) {
        return;
    }
    pushed_ = nullptr;
    if (window_ != nullptr) {
        window_->SetCapture(false);
    }
    // May raise "click", whose handler may change the tree: nothing of it is used after.
    target->DoEvent({ControlEvent::Kind::kButtonUp, point, 0});
}

void PaintManager::OnMouseLeave() {
    if (pushed_ == nullptr) {
        SetHot(nullptr, lastMouse_);
    }
}

bool PaintManager::OnWheel(Point point, int delta) {
    lastMouse_ = point;
    Control* target = FindControlAt(point);
    while (target != nullptr && !target->TakesWheel()) {
        target = target->GetParent();
    }
    if (target == nullptr || !target->IsActive()) {
        return false;  // left to the platform's default (a parent window may scroll)
    }
    ControlEvent event{ControlEvent::Kind::kWheel, point, 0};
    event.delta = delta;
    target->DoEvent(event);
    return true;
}

bool PaintManager::OnKey(const Message& message) {
    if (focus_ == nullptr) {
        return false;
    }
    const auto kind =
        message.id == kWmChar ? ControlEvent::Kind::kChar : ControlEvent::Kind::kKeyDown;
    focus_->DoEvent({kind, lastMouse_, message.wParam});
    return true;
}

}  // namespace kyt::kit
