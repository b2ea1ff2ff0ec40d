/*
 * Turns a mouse release into a click notification, sent only if the button was pushed beforehand
 * and is still active under the pointer.
 */
#include "kit/controls/button.h"

#include "kit/notify.h"
#include "kit/paint_manager.h"

namespace kyt::kit {

void Button::DoEvent(const ControlEvent& event) {
    // Taken before Label::DoEvent, since handling the release may reset the pushed state.
    const bool release = event.kind == ControlEvent::Kind::kButtonUp && IsPushed();
    Label::DoEvent(event);
    if (release && IsActive() && GetPos().Contains(event.point)) {
        Activate();
    }
}

void Button::Activate() {
    if (GetManager() != nullptr) {
        GetManager()->SendNotify(this, kNotifyClick);
    }
}

}  // namespace kyt::kit
