/*
 * Lets a program inspect and operate a window's controls by name. The calls that look up a control
 * bring the layout up to date first, because positions and hit tests depend on it, and refuse one
 * that is hidden itself or through a parent. Clicks, drops and closing go through HandleMessage
 * like real input, while typing and row selection act on the control directly after giving it the
 * focus. A handler may rebuild the tree during such a call, so control pointers should not be kept
 * across it.
 */
#include "kit/automation.h"

#include "kit/controls/edit.h"
#include "kit/controls/list.h"
#include "kit/controls/option.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"

namespace kyt::kit {
namespace {

Control* Named(WindowHandler& window, std::string_view name) {
    PaintManager& manager = window.Manager();
    // Without this, a control whose layout is still pending would report an old rectangle, and
    // ClickControl would aim at the wrong point.
    manager.UpdateLayout();
    return manager.FindControl(name);
}

// Visible through itself and all its parents.
bool Shown(const Control& control) {
    // A visible control inside a hidden parent is not on screen, so the walk goes up to the root
    // and stops at the first hidden link.
    for (const Control* c = &control; c != nullptr; c = c->GetParent()) {
        if (!c->IsVisible()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<ControlInfo> ListControls(WindowHandler& window) {
    std::vector<ControlInfo> list;
    PaintManager& manager = window.Manager();
    manager.UpdateLayout();
    if (manager.Root() == nullptr) {
        return list;
    }
    manager.Root()->ForEach([&list](Control& control) {
        if (control.GetName().empty()) {
            return;
        }
        ControlInfo info;
        info.name = control.GetName();
        info.kind = std::string(control.Kind());
        info.rect = control.GetPos();
        info.enabled = control.IsEnabled();
        info.visible = Shown(control);
        info.text = control.GetText();
        // The general text is read first and then replaced for edits, so the order of these two
        // steps matters for password fields.
        if (const auto* edit = dynamic_cast<const Edit*>(&control)) {
            info.readOnly = edit->IsReadOnly();
            info.text = edit->ShownText();  // a password never leaves the window
        }
        if (const auto* option = dynamic_cast<const Option*>(&control)) {
            info.selected = option->IsSelected();
        }
        if (const auto* row = dynamic_cast<const ListRow*>(&control)) {
            info.selected = row->IsSelected();
        }
        list.push_back(std::move(info));
    });
    return list;
}

uint32_t ClickControl(WindowHandler& window, std::string_view name) {
    const Control* control = Named(window, name);
    if (control == nullptr || !Shown(*control)) {
        return kAutomationNotFound;
    }
    // Copied by value, so the point stays valid even if the control is destroyed while the
    // messages are handled.
    const Point at = control->GetPos().Center();
    // Nothing of the control is used after the first message: a click may change the tree.
    window.HandleMessage(PointMessage(kWmMouseMove, at));
    if (window.HandleMessage(PointMessage(kWmNcHitTest, at)) == kHtCaption) {
        return kAutomationOk;  // the caption takes the press: the window would move
    }
    window.HandleMessage(PointMessage(kWmLButtonDown, at, 1));
    window.HandleMessage(PointMessage(kWmLButtonUp, at));
    return kAutomationOk;
}

uint32_t TypeIntoControl(WindowHandler& window, std::string_view name, std::u16string text) {
    Control* control = Named(window, name);
    if (control == nullptr || !Shown(*control)) {
        return kAutomationNotFound;
    }
    auto* edit = dynamic_cast<Edit*>(control);
    if (edit == nullptr) {
        return kAutomationInvalidParameter;
    }
    // Checked before the focus moves, so a refused call leaves the focus where it was.
    if (edit->IsReadOnly() || !edit->IsActive()) {
        return kAutomationAccessDenied;
    }
    window.Manager().SetFocus(edit);
    return edit->TypeText(std::move(text)) ? kAutomationOk : kAutomationAccessDenied;
}

uint32_t SelectListRow(WindowHandler& window, std::string_view name, std::size_t row) {
    Control* control = Named(window, name);
    if (control == nullptr || !Shown(*control)) {
        return kAutomationNotFound;
    }
    auto* list = dynamic_cast<List*>(control);
    // Rows count from 1 here and from 0 in the list. Row 0 has to be refused before the
    // subtraction below, where an unsigned 0 would wrap; with 5 rows, 1 to 5 pass and become 0 to
    // 4.
    if (list == nullptr || row == 0 || row > list->RowCount()) {
        return kAutomationInvalidParameter;
    }
    if (!list->IsActive()) {
        return kAutomationAccessDenied;
    }
    // Focus and selection come before the notification, so its handler already sees the list in
    // its new state.
    window.Manager().SetFocus(list);
    list->SelectItem(static_cast<int>(row - 1));
    // As a click would: the notification last, since its handler may change the tree.
    window.Manager().SendNotify(list, kNotifyItemSelect, row - 1);
    return kAutomationOk;
}

uint32_t DropFiles(WindowHandler& window, std::vector<std::u16string> paths) {
    // The message is sent straight to the handler, so the window's own setting has to be asked
    // here.
    if (!window.AcceptsFiles()) {
        return kAutomationAccessDenied;
    }
    Message message;
    message.id = kWmDropFiles;
    message.paths = std::move(paths);
    window.HandleMessage(message);
    return kAutomationOk;
}

uint32_t CloseWindow(WindowHandler& window) {
    Message message;
    message.id = kWmSysCommand;
    message.wParam = kScClose;
    window.HandleMessage(message);
    return kAutomationOk;
}

void RenderWindow(WindowHandler& window, Canvas& canvas) {
    PaintManager& manager = window.Manager();
    // Without a platform window there is no client area to ask for, so the initial size stands in
    // and the window can still be drawn.
    Size size = manager.InitSize();
    if (manager.Window() != nullptr) {
        size = manager.Window()->ClientSize();
    }
    window.Paint(canvas, Rect{0, 0, size.cx, size.cy});
}

}  // namespace kyt::kit
