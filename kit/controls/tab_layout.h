// A container that shows one of its children at a time (the pages of a window): the
// selected child fills it as in a Container, the others are hidden. Changing the page
// from code sends nothing.
#pragma once

#include "kit/controls/container.h"

namespace kyt::kit {

class TabLayout : public Container {
  public:
    std::string_view Kind() const override { return "tablayout"; }

    // The shown child (0-based), or -1 when selectedid names no child.
    int GetCurSel() const;
    // Shows child `index`, hiding the others; false (nothing changes) when there is none.
    bool SelectItem(int index);

    void Add(std::unique_ptr<Control> child) override;
    // selectedid="N": the child shown first (default 0).
    bool SetAttribute(std::string_view name, std::string_view value) override;

  private:
    void ShowSelected();

    int selected_ = 0;
};

}  // namespace kyt::kit
