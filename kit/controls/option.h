// A button with a selected state: a click toggles it (or, in a group, selects it and
// clears the others of the group); "selectchanged" follows the "click" when the
// state changed.
#pragma once

#include <string>

#include "kit/controls/button.h"

namespace kyt::kit {

class Option : public Button {
  public:
    std::string_view Kind() const override { return "option"; }

    bool IsSelected() const { return selected_; }
    // Programmatic: no notification. Selecting clears the others of the group.
    void Selected(bool selected);
    const std::string& GetGroup() const { return group_; }
    void SetGroup(std::string group) { group_ = std::move(group); }
    const std::string& GetSelectedImage() const { return selectedImage_; }
    void SetSelectedImage(std::string image);

    const std::string& StateImage() const override;
    bool SetAttribute(std::string_view name, std::string_view value) override;

  protected:
    void Activate() override;

  private:
    bool selected_ = false;
    std::string group_;
    std::string selectedImage_;
};

}  // namespace kyt::kit
