/*
 * Turns skin markup into a tree of controls and passes window settings and fonts to the paint
 * manager. Create reads the file and hands its text to CreateFromMarkup, which parses it, applies
 * the window's attributes, then takes its children in order. Build makes one control, sets its
 * attributes and calls itself for the children. The first failure stops the work: the reason goes
 * into the shared error string, and null or false travels up. Settings reach the manager as they
 * are read, so a failed build may leave some applied.
 */
#include "kit/dialog_builder.h"

#include "kit/controls/button.h"
#include "kit/controls/check_box.h"
#include "kit/controls/container.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/controls/list.h"
#include "kit/controls/option.h"
#include "kit/controls/tab_layout.h"
#include "kit/markup/values.h"

namespace kyt::kit {
namespace {

// The result is always false, so a bool function can report and leave in one statement; callers
// that return a pointer ignore it and return null.
bool Fail(const XmlElement& at, const std::string& reason, std::string& error) {
    error = "line " + std::to_string(at.line) + ": " + reason;
    return false;
}

bool ApplyFont(const XmlElement& element, PaintManager& manager, std::string& error) {
    FontSpec font;
    bool haveId = false;
    bool isDefault = false;
    for (const auto& [name, value] : element.attributes) {
        bool ok = true;
        if (name == "id") {
            ok = ParseInt(value, font.id) && font.id >= 0;
            haveId = true;
        } else if (name == "name") {
            font.face = value;
        } else if (name == "size") {
            ok = ParseInt(value, font.size) && font.size > 0 && font.size <= 512;
        } else if (name == "bold") {
            ok = ParseBool(value, font.bold);
        } else if (name == "italic") {
            ok = ParseBool(value, font.italic);
        } else if (name == "underline") {
            ok = ParseBool(value, font.underline);
        } else if (name == "default") {
            ok = ParseBool(value, isDefault);
        } else {
            return Fail(element, "<Font> has no attribute " + name, error);
        }
        if (!ok) {
            return Fail(element, "<Font> " + name + "=\"" + value + "\" does not read", error);
        }
    }
    if (!haveId) {
        return Fail(element, "<Font> needs an id", error);
    }
    // Reached only after every attribute was accepted, so a malformed font adds nothing. A default
    // font is also added under its id.
    manager.AddFont(font);
    if (isDefault) {
        manager.SetDefaultFont(font);
    }
    return true;
}

}  // namespace

// Names match exactly, case included. A new control type needs a branch here before markup can use
// it; Build reports null as an unknown element.
std::unique_ptr<Control> CreateControl(std::string_view elementName) {
    if (elementName == "Control") {
        return std::make_unique<Control>();
    }
    if (elementName == "Label") {
        return std::make_unique<Label>();
    }
    if (elementName == "Button") {
        return std::make_unique<Button>();
    }
    if (elementName == "Edit") {
        return std::make_unique<Edit>();
    }
    if (elementName == "Option") {
        return std::make_unique<Option>();
    }
    if (elementName == "CheckBox") {
        return std::make_unique<CheckBox>();
    }
    if (elementName == "List") {
        return std::make_unique<List>();
    }
    if (elementName == "TabLayout") {
        return std::make_unique<TabLayout>();
    }
    if (elementName == "Container") {
        return std::make_unique<Container>();
    }
    if (elementName == "VerticalLayout") {
        return std::make_unique<VerticalLayout>();
    }
    if (elementName == "HorizontalLayout") {
        return std::make_unique<HorizontalLayout>();
    }
    return nullptr;
}

std::unique_ptr<Control> DialogBuilder::Create(const std::string& skinFile, PaintManager& manager,
                                               std::string& error) {
    const std::optional<std::string> markup = manager.ReadSkinFile(skinFile);
    if (!markup) {
        error = skinFile + ": not in the skin archive";
        return nullptr;
    }
    std::unique_ptr<Control> root = CreateFromMarkup(*markup, manager, error);
    if (!root) {
        error = skinFile + ": " + error;
    }
    return root;
}

std::unique_ptr<Control> DialogBuilder::CreateFromMarkup(std::string_view markup,
                                                         PaintManager& manager,
                                                         std::string& error) {
    XmlElement window;
    if (!ParseXml(markup, window, error)) {
        return nullptr;
    }
    if (window.name != "Window") {
        Fail(window, "the root element must be <Window>", error);
        return nullptr;
    }
    if (!ApplyWindow(window, manager, error)) {
        return nullptr;
    }
    std::unique_ptr<Control> root;
    for (const XmlElement& child : window.children) {
        // Build needs no manager, so fonts may stand before or after the root control.
        if (child.name == "Font") {
            if (!ApplyFont(child, manager, error)) {
                return nullptr;
            }
            continue;
        }
        // Any child that is not a Font counts as a control, and a second one is refused before it
        // is built.
        if (root) {
            Fail(child, "<Window> holds one root control", error);
            return nullptr;
        }
        root = Build(child, error);
        if (!root) {
            return nullptr;
        }
    }
    // Also reached when the window holds fonts alone.
    if (!root) {
        Fail(window, "<Window> holds no control", error);
    }
    return root;
}

bool DialogBuilder::ApplyWindow(const XmlElement& window, PaintManager& manager,
                                std::string& error) {
    for (const auto& [name, value] : window.attributes) {
        if (name == "size") {
            Size size;
            // Read into a local first, so a malformed size never reaches the manager.
            if (!ParseSize(value, size)) {
                return Fail(window, "<Window> size=\"" + value + "\" does not read", error);
            }
            manager.SetInitSize(size);
        } else if (name == "caption") {
            Rect caption;
            if (!ParseRect(value, caption)) {
                return Fail(window, "<Window> caption=\"" + value + "\" does not read", error);
            }
            manager.SetCaptionRect(caption);
        } else {
            return Fail(window, "<Window> has no attribute " + name, error);
        }
    }
    return true;
}

std::unique_ptr<Control> DialogBuilder::Build(const XmlElement& element, std::string& error) {
    std::unique_ptr<Control> control = CreateControl(element.name);
    if (!control) {
        Fail(element, "unknown element <" + element.name + ">", error);
        return nullptr;
    }
    // Attributes come before children: TabLayout::Add needs selectedid to decide whether a new
    // child is shown.
    for (const auto& [name, value] : element.attributes) {
        if (!control->SetAttribute(name, value)) {
            Fail(element,
                 "<" + element.name + "> " + name + "=\"" + value + "\": unknown or malformed",
                 error);
            return nullptr;
        }
    }
    // Only a Container takes children. A List is not one, so a control nested in it fails, with
    // the line of that first child. Past this check a null container means no children, and the
    // loop below never dereferences it.
    auto* container = dynamic_cast<Container*>(control.get());
    if (container == nullptr && !element.children.empty()) {
        Fail(element.children.front(), "<" + element.name + "> holds no controls", error);
        return nullptr;
    }
    for (const XmlElement& child : element.children) {
        std::unique_ptr<Control> built = Build(child, error);
        // The nested call has already put the inner element's line in error, so it goes up
        // unchanged. The part built so far is freed with control.
        if (!built) {
            return nullptr;
        }
        container->Add(std::move(built));
    }
    return control;
}

}  // namespace kyt::kit
