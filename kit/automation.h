// Driving a window as a person would, for the platforms' automation (`kythost ui`) and
// tests. Every call runs on the window's thread. Results are Windows error codes: 0 done,
// 1168 (ERROR_NOT_FOUND) no control of that name, 87 (ERROR_INVALID_PARAMETER) a control
// of another kind or a row a list does not have, 5 (ERROR_ACCESS_DENIED) refused (a
// read-only or disabled edit, a disabled list, a window that does not accept dropped files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/geometry.h"
#include "kit/platform.h"

namespace kyt::kit {

constexpr uint32_t kAutomationOk = 0;
constexpr uint32_t kAutomationAccessDenied = 5;
constexpr uint32_t kAutomationInvalidParameter = 87;
constexpr uint32_t kAutomationNotFound = 1168;

struct ControlInfo {
    std::string name;
    std::string kind;  // "button", "edit", "label", "option", ...
    Rect rect;         // window coordinates
    bool enabled = true;
    bool visible = true;
    bool readOnly = false;  // edits
    bool selected = false;  // options, check boxes, list rows
    std::u16string text;    // a password edit's as shown: one '●' per character
};

// The named controls of the window, in tree order (depth first), a list's rows after it.
// Unnamed ones are left out.
std::vector<ControlInfo> ListControls(WindowHandler& window);

// A left click at the centre of the named control, as mouse messages through hit testing:
// move, button down, button up. Whatever is at that point gets them (a disabled control
// reacts to nothing). 1168 for a missing or hidden control.
uint32_t ClickControl(WindowHandler& window, std::string_view name);

// Focuses the named edit and replaces its text as typing would (one "textchanged" when it
// changed). 87 for a control that is no edit, 5 for a read-only or disabled edit.
uint32_t TypeIntoControl(WindowHandler& window, std::string_view name, std::u16string text);

// Selects row `row` (1-based) of the named list, scrolls it into view and sends
// "itemselect" as a click on it would. 1168 for a missing or hidden control, 87 for a
// control that is no list or a row it does not have, 5 for a disabled list.
uint32_t SelectListRow(WindowHandler& window, std::string_view name, std::size_t row);

// WM_DROPFILES with these Windows paths; 5 when the window does not accept files.
uint32_t DropFiles(WindowHandler& window, std::vector<std::u16string> paths);

// The system close command (WM_SYSCOMMAND SC_CLOSE). The window may be gone when this
// returns: touch nothing of it afterwards.
uint32_t CloseWindow(WindowHandler& window);

// Draws the whole window into `canvas` (a shot).
void RenderWindow(WindowHandler& window, Canvas& canvas);

}  // namespace kyt::kit
