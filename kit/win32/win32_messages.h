// Windows' messages as the kit's Message. The numbers are the same; what changes is that
// every point is in client coordinates (WM_NCHITTEST and the non-client mouse messages
// come in screen coordinates) and that a drop arrives as its list of paths.
#pragma once

#include "kit/messages.h"
#include "kit/win32/win32_api.h"

namespace kyt::kit::win32 {

// Whether the kit takes part in the message at all; the rest goes to DefWindowProcW.
bool KitHandles(UINT id);

// The kit's form of a message other than WM_DROPFILES.
kit::Message ToKit(HWND window, UINT id, WPARAM wParam, LPARAM lParam);

// WM_DROPFILES: every dropped path, in order; the drop is released (DragFinish).
kit::Message TakeDrop(HDROP drop);

// The lParam DefWindowProcW expects for a kit message (screen coordinates where Windows
// gives them).
LPARAM ToWindowsLParam(HWND window, const kit::Message& message);

}  // namespace kyt::kit::win32
