/*
 * Keeps a button's selected flag and, in a named group, clears the other options when one is
 * selected. A click comes in through Activate, which changes the flag by way of Selected and then
 * notifies; code may call Selected directly. A group spans the whole tree under the manager's
 * root, not just siblings.
 */
#include "kit/controls/option.h"

#include "kit/markup/values.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"

namespace kyt::kit {

void Option::Selected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    Invalidate();
    PaintManager* manager = GetManager();
    if (!selected || group_.empty() || manager == nullptr || manager->Root() == nullptr) {
        return;
    }
    // The others are called with false and so return before a walk of their own; the recursion is
    // one level deep.
    manager->Root()->ForEach([this](Control& control) {
        auto* other = dynamic_cast<Option*>(&control);
        if (other != nullptr && other != this && other->group_ == group_) {
            other->Selected(false);
        }
    });
}

void Option::SetSelectedImage(std::string image) {
    selectedImage_ = std::move(image);
    Invalidate();
}

const std::string& Option::StateImage() const {
    if (selected_ && !selectedImage_.empty()) {
        return selectedImage_;
    }
    return Button::StateImage();
}

bool Option::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "selected") {
        return ParseBool(value, selected_);
    }
    if (name == "group") {
        group_ = std::string(value);
        return true;
    }
    if (name == "selectedimage") {
        ImageSpec spec;
        if (!ParseImage(value, spec)) {
            return false;
        }
        selectedImage_ = std::string(value);
        return true;
    }
    return Button::SetAttribute(name, value);
}

void Option::Activate() {
    Button::Activate();  // "click" first, as the toolkit sends it
    // The click handler may have changed the option already; act on it as it is now.
    if (!IsActive()) {
        return;
    }
    // Taken after the click handler has run, so only a change made below is announced. Clicking a
    // grouped option that is already selected sends no "selectchanged".
    const bool before = selected_;
    Selected(group_.empty() ? !selected_ : true);
    if (selected_ != before && GetManager() != nullptr) {
        GetManager()->SendNotify(this, kNotifySelectChanged);
    }
}

}  // namespace kyt::kit
