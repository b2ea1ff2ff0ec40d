/*
 * Keeps the index of the page to show and sets each child's visibility from it. The index may be
 * set before its child exists: the attribute takes any non-negative number, and Add compares it as
 * children arrive. SelectItem takes only existing children.
 */
#include "kit/controls/tab_layout.h"

#include "kit/markup/values.h"

namespace kyt::kit {

int TabLayout::GetCurSel() const {
    return selected_ < static_cast<int>(Count()) ? selected_ : -1;
}

bool TabLayout::SelectItem(int index) {
    if (index < 0 || index >= static_cast<int>(Count())) {
        return false;
    }
    selected_ = index;
    ShowSelected();
    return true;
}

void TabLayout::Add(std::unique_ptr<Control> child) {
    // The markup gives selectedid before the children: each is shown or hidden as it comes.
    child->SetVisible(static_cast<int>(Count()) == selected_);
    Container::Add(std::move(child));
}

bool TabLayout::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "selectedid") {
        int index = 0;
        if (!ParseInt(value, index) || index < 0) {
            return false;
        }
        selected_ = index;
        ShowSelected();
        return true;
    }
    return Container::SetAttribute(name, value);
}

void TabLayout::ShowSelected() {
    for (std::size_t i = 0; i < Count(); ++i) {
        At(i)->SetVisible(static_cast<int>(i) == selected_);
    }
}

}  // namespace kyt::kit
