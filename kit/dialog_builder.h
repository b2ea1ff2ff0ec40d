// Builds a window's control tree from its skin file ("Main.xml"): the <Window> element's
// attributes and <Font>s go to the paint manager; its one child element is the root
// control. The markup is documented in kit/README.md.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kit/controls/control.h"
#include "kit/markup/xml_reader.h"
#include "kit/paint_manager.h"

namespace kyt::kit {

class DialogBuilder {
  public:
    // Reads the skin file from the manager's archive and builds it. Null, with
    // "FILE: line N: reason" in `error`, when the file is missing or any element or
    // attribute is unknown or malformed.
    std::unique_ptr<Control> Create(const std::string& skinFile, PaintManager& manager,
                                    std::string& error);
    // The same from the markup itself.
    std::unique_ptr<Control> CreateFromMarkup(std::string_view markup, PaintManager& manager,
                                              std::string& error);

  private:
    bool ApplyWindow(const XmlElement& window, PaintManager& manager, std::string& error);
    std::unique_ptr<Control> Build(const XmlElement& element, std::string& error);
};

// A control of a markup element name ("Button", "Edit", "Label", "Option", "CheckBox",
// "List", "Control", "Container", "VerticalLayout", "HorizontalLayout", "TabLayout"); null
// for any other name.
std::unique_ptr<Control> CreateControl(std::string_view elementName);

}  // namespace kyt::kit
